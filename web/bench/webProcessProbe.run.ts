// What each piece of an utterance's work costs the desktop app's WebKit web process: N times
// (400 unless PROBE_N) one piece, run in the signed-in page, then the lowest private memory of the
// web process over the next 30 s against that before it, per piece. The pieces (PROBE_PHASES,
// comma-separated; all by default): a WAV-sized blob read back; its Base64 text written to and
// removed from the page's storage; its upload as a form; a small GET; a transcript-like row and
// an answer-like card added to the page; such rows with content-visibility; plain line records
// kept by a script; everything the page added removed again. Skipped unless VELMO_PROBE=1:
//
//   VELMO_PROBE=1 VELMO_BINARY=build/shell/velmo VELMO_ASSISTANT=build/assistant/velmo-assistant \
//     scripts/with-xvfb.sh scripts/pulse-harness.sh \
//     bash -c 'cd web && npx vitest run --config bench/vitest.bench.config.ts webProcessProbe'
import { readdirSync, readFileSync } from 'node:fs';
import { it } from 'vitest';
import { DesktopSession, findVelmo, makeHome, removeHome, wait } from '../e2e/desktop/desktopApp';
import { anyWebRoot, signIn } from '../e2e/desktop/interviewDriver';
import { findAssistant, startService } from '../e2e/web/service';

const PORT = Number(process.env.VELMO_SOAK_PORT ?? 8765);
const N = Number(process.env.PROBE_N ?? 400);

function webPids(root: number): number[] {
  const parent = new Map<number, number>();
  const name = new Map<number, string>();
  for (const e of readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = readFileSync(`/proc/${e}/stat`, 'utf8');
      name.set(Number(e), stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
      parent.set(Number(e), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      /* gone */
    }
  }
  const under = (pid: number): boolean => {
    for (let p = pid; p > 1; p = parent.get(p) ?? 1) if (p === root) return true;
    return false;
  };
  return [...name].filter(([pid, n]) => n.startsWith('WebKitWeb') && under(pid)).map(([pid]) => pid);
}
const dirty = (pid: number) =>
  Number(/^Private_Dirty:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);

async function floor(pid: number, seconds: number): Promise<number> {
  let low = Infinity;
  for (let i = 0; i < seconds; i += 1) {
    low = Math.min(low, dirty(pid));
    await wait(1000);
  }
  return low;
}

const PHASES: Record<string, string> = {
  blob: `const b = new Blob([new Uint8Array(96000).fill(i & 255)], { type: 'audio/wav' }); await b.arrayBuffer();`,
  storage: `const b = new Uint8Array(96000).fill(i & 255); let s=''; for (let a=0;a<b.length;a+=32768) s+=String.fromCharCode(...b.subarray(a,a+32768));
    localStorage.setItem('probe', JSON.stringify([{ wav: btoa(s) }])); await new Promise(r=>setTimeout(r,5)); localStorage.removeItem('probe');`,
  upload: `const f = new FormData(); f.append('audio', new Blob([new Uint8Array(96000).fill(i & 255)], { type: 'audio/wav' }), 'speech.wav');
    await fetch('http://localhost:${PORT}/api/transcribe', { method: 'POST', body: f }).then(r => r.text()).catch(() => null);`,
  rows: `if (i === 0) { window.__box = document.createElement('ul'); window.__box.style.cssText='height:400px;overflow:auto'; document.body.prepend(window.__box); }
    const li = document.createElement('li'); li.innerHTML = '<span>IN</span><div><div><span>Interviewer</span><span>Question</span><time>12:0' + (i % 10) + '</time></div><p>' + ('What would you do if the service you run went down at night? ' + i) + '</p></div>';
    window.__box.append(li); if (i % 20 === 0) await new Promise(r => requestAnimationFrame(r));`,
  answers: `if (i === 0) { window.__box2 = document.createElement('div'); window.__box2.style.cssText='height:400px;overflow:auto'; document.body.prepend(window.__box2); }
    const d = document.createElement('article'); d.innerHTML = '<h3>What would you do ' + i + '?</h3><p>' + 'I would look at the alerts first, then at what changed last, and roll it back if it explains the failure. '.repeat(4) + '</p><p>' + 'Then I write down what happened and what we change so it does not happen again. '.repeat(2) + '</p>';
    window.__box2.append(d); if (i % 20 === 0) await new Promise(r => requestAnimationFrame(r));`,
  cvrows: `if (i === 0) { window.__box3 = document.createElement('ul'); window.__box3.style.cssText='height:400px;overflow:auto'; document.body.prepend(window.__box3); }
    const li = document.createElement('li'); li.style.cssText = 'content-visibility:auto;contain-intrinsic-size:auto 60px'; li.innerHTML = '<span>IN</span><div><div><span>Interviewer</span><span>Question</span><time>12:0' + (i % 10) + '</time></div><p>' + ('What would you do if the service you run went down at night? ' + i) + '</p></div>';
    window.__box3.append(li); if (i % 20 === 0) await new Promise(r => requestAnimationFrame(r));`,
  data: `window.__data = window.__data || []; window.__data.push({ id: i, speaker: 'interviewer', message: 'What would you do if the service you run went down at night? ' + i, created_at: new Date().toISOString(), is_question: true });`,
  remove: `if (i === 0) { for (const box of [window.__box, window.__box2, window.__box3]) box?.remove(); window.__box = window.__box2 = window.__box3 = window.__data = null; }`,
  json: `await fetch('http://localhost:${PORT}/api/health').then(r => r.text()).catch(() => null);`,
};

it.skipIf(process.env.VELMO_PROBE !== '1')(
  'web process cost per piece',
  async () => {
    const home = makeHome();
    const service = await startService(findAssistant()!, PORT, anyWebRoot());
    const app = await DesktopSession.open(findVelmo()!, home);
    try {
      await signIn(app, service);
      await wait(5000);
      const pid = webPids(process.pid).sort((a, b) => dirty(b) - dirty(a))[0];
      let before = await floor(pid, 20);
      console.log(`start ${before} kB`);
      for (const phase of (
        process.env.PROBE_PHASES ?? 'blob,storage,upload,json,rows,answers,cvrows,data,remove'
      ).split(',')) {
        const t = Date.now();
        const r = await app.run<unknown>(
          `for (let i = 0; i < ${N}; i += 1) { ${PHASES[phase]} } return 'ok';`,
        );
        const after = await floor(pid, 30);
        console.log(
          `${phase}: ${N} in ${Date.now() - t - 30000} ms (${JSON.stringify(r)}); floor ${before} -> ${after} kB: ${(((after - before) * 1024) / N).toFixed(0)} bytes each`,
        );
        before = after;
      }
    } finally {
      await app.close();
      service.stop();
      await removeHome(home);
    }
  },
  1_200_000,
);
