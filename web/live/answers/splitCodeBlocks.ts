// A fence: three backticks, the language line (ignored), then everything up to the next three.
const FENCE = /```[^\n]*\n([\s\S]*?)```/;

/**
 * Splits an answer into pieces that alternate text, code, text, …, text: even indices are text,
 * odd ones code. An unclosed fence stays in the text.
 */
export function splitCodeBlocks(answer: string): string[] {
  return answer.split(new RegExp(FENCE.source, 'g'));
}
