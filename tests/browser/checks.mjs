// The tally of a browser check: each expectation counts, each failure is
// printed (the first `shown` of them), and the process ends 0 only when none failed.
export function makeChecks(shown = Infinity) {
  let failures = 0;
  let checks = 0;
  return {
    expect(ok, message) {
      checks += 1;
      if (!ok) {
        failures += 1;
        if (failures <= shown) console.error(`FAIL: ${message}`);
      }
    },
    /// Prints `what` with the counts and ends the process with its status.
    finish(what) {
      console.log(`${what}${what ? ': ' : ''}${checks - failures} passed, ${failures} failed`);
      process.exit(failures === 0 ? 0 : 1);
    },
  };
}
