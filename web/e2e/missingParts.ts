/**
 * Whether an end-to-end suite is to be skipped because a part it needs is missing (`missing`
 * says which, empty when none is). Under CI (CI=true) a missing part fails the run instead, so a
 * green run never hides a suite that did not run; elsewhere the suite is skipped, saying why.
 */
export function skipWhenMissing(suite: string, missing: string): boolean {
  if (!missing) return false;
  if (process.env.CI === 'true') {
    throw new Error(
      `The ${suite} cannot run: ${missing}. CI runs every suite, so install what is missing ` +
        '(scripts/setup.sh) and run it again.',
    );
  }
  console.warn(`Skipping the ${suite}: ${missing}.`);
  return true;
}
