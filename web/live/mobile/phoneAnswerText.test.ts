import { describe, expect, it } from 'vitest';

import { phoneAnswerText } from './phoneAnswerText';

describe('phoneAnswerText', () => {
  it.each([
    ['a lower-case language name', 'Try:\n```python\nprint(1)\n```\nDone.', 'Try:\nprint(1)\n\nDone.'],
    ['no language name', '```\nx = 1\n```', 'x = 1\n'],
    ['two plain blocks', '```js\na()\n``` and ```go\nb()\n```', 'a()\n and b()\n'],
    ['a capital in the name', '```Python\nprint(1)\n```', '```Python\nprint(1)\n```'],
    ['a digit in the name', '```py3\nprint(1)\n```', '```py3\nprint(1)\n```'],
    ['a sign in the name', '```c++\nint x;\n```', '```c++\nint x;\n```'],
    ['code without a final line break', '```sql\nSELECT 1```', '```sql\nSELECT 1```'],
    [
      'a kept block before a plain one',
      '```sql\nSELECT 1``` then ```sql\nSELECT 2\n```',
      '```sql\nSELECT 1``` then SELECT 2\n',
    ],
    ['no fence at all', 'I would start with the logs.', 'I would start with the logs.'],
  ])('%s', (_, answer, shown) => {
    expect(phoneAnswerText(answer)).toBe(shown);
  });
});
