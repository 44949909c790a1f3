import { useParams } from 'react-router-dom';

import { Placeholder } from '../../shared/Placeholder';

export function MobileCompanionView() {
  const { id = '' } = useParams();
  return (
    <Placeholder title="Phone view">
      <p data-testid="session-id">Session {id}</p>
    </Placeholder>
  );
}
