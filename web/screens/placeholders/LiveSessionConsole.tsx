import { useParams } from 'react-router-dom';

import { Placeholder } from './Placeholder';

export function LiveSessionConsole() {
  const { id = '' } = useParams();
  return (
    <Placeholder title="Live session">
      <p data-testid="session-id">Session {id}</p>
    </Placeholder>
  );
}
