import { Placeholder } from '../shared/Placeholder';

export function GuideScreen() {
  return <Placeholder title="How to use Velmo" />;
}
