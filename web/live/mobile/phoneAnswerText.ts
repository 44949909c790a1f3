// A fence opened by three backticks and a lower-case language name (or none), whose code ends
// with a line break: on a phone the code reads better bare than wrapped in fences it cannot
// colour. Anything else (a capital, a digit or a sign in the name, code that runs into the
// closing fence) is left exactly as written.
const PLAIN_FENCE = /```[a-z]*\n((?:(?!```)[\s\S])*?\n)```/g;

/** An answer as the phone view shows it: simple fenced blocks reduced to their code. */
export function phoneAnswerText(answer: string): string {
  return answer.replace(PLAIN_FENCE, (_, code: string) => code);
}
