import { useParams } from 'react-router-dom';

import { Placeholder } from './Placeholder';

export function AnswerPanelView() {
  const { id = '' } = useParams();
  return (
    <Placeholder title="Answer panel">
      <p data-testid="session-id">Session {id}</p>
    </Placeholder>
  );
}
