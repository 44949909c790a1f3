import { Placeholder } from './Placeholder';

export function GuideScreen() {
  return <Placeholder title="How to use Velmo" />;
}
