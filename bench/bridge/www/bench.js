// Times page -> native -> page round trips: one at a time (latency), a
// thousand in flight (throughput), big arguments, big results, and a soak
// whose CPU the driver reads. Lines "bench: ..." go to the driver, through
// the shell's console in loopview and through the "bench" handler in the
// minimal program, which answers each message through the engine's reply.
(function () {
  'use strict';
  const config = Object.assign({ calls: 2000, batches: 7, reps: 5, soak: 20000 }, window.BENCH || {});
  const handler = !window.shell && window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.bench;
  const call = handler ? (action, args) => handler.postMessage({ action: action, args: args })
                       : (action, args) => window.shell.call('Echo', action, args);
  const say = (text) => handler ? handler.postMessage({ action: 'say', args: [text] }) : console.log('bench: ' + text);
  const now = () => performance.now();
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const sorted = (list) => list.slice().sort((a, b) => a - b);
  const median = (list) => {
    const s = sorted(list), n = s.length;
    return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  };
  const quantile = (list, q) => sorted(list)[Math.min(list.length - 1, Math.floor(q * list.length))];

  async function timed(action, args, check) {
    const start = now();
    const value = await call(action, args);
    const ms = now() - start;
    if (check && !check(value)) throw new Error(action + ' answered ' + String(value).slice(0, 40));
    return ms;
  }

  async function inFlight(count) {
    const pending = [];
    for (let i = 0; i < count; ++i) pending.push(call('echo', [{ n: i }]));
    const values = await Promise.all(pending);
    if (values[count - 1].n !== count - 1) throw new Error('echo lost its argument');
  }

  async function run() {
    for (let i = 0; i < 200; ++i) await call('echo', [{ n: i }]);  // warm-up

    // The engine's clock ticks in whole milliseconds, so one sample is the
    // mean of a group of calls made one after the other.
    const latency = [], group = 20;
    for (let i = 0; i < config.calls; i += group) {
      const start = now();
      for (let k = i; k < i + group; ++k) {
        const value = await call('echo', [{ n: k }]);
        if (value.n !== k) throw new Error('echo lost its argument');
      }
      latency.push((now() - start) / group);
    }
    say('latency ' + median(latency).toFixed(3) + ' ' + quantile(latency, 0.99).toFixed(3));

    const rates = [];
    for (let b = 0; b < config.batches; ++b) {
      const start = now();
      await inFlight(1000);
      rates.push(1000 / ((now() - start) / 1000));
    }
    say('inflight ' + median(rates).toFixed(0));

    for (const [label, bytes] of [['1m', 1 << 20], ['10m', 10 << 20]]) {
      const text = 'x'.repeat(bytes), args = [], results = [];
      for (let r = 0; r < config.reps; ++r) args.push(await timed('size', [text], (v) => v === bytes));
      for (let r = 0; r < config.reps; ++r) results.push(await timed('text', [bytes], (v) => v.length === bytes));
      say('argument' + label + ' ' + median(args).toFixed(1));
      say('result' + label + ' ' + median(results).toFixed(1));
    }

    await sleep(200);
    say('soak begin');
    await sleep(100);  // the driver has read the CPU clock
    for (let done = 0; done < config.soak; done += 1000) await inFlight(1000);
    say('soak end ' + config.soak);
    await sleep(300);
    say('done');
  }

  window.addEventListener('load', () => {
    if (!window.shell && !handler) return;
    run().catch((error) => say('failed ' + error.message));
  });
})();
