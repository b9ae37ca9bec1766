// Benchmark, not a test: a watch's first scan of 1,000 devices reaches the page as 1,000
// events, each its own task as the shell dispatches them; how long until the table lists them
// all, with the watch log shown, and how long one later event takes to show (its batch waits
// BATCH_MS of useLinkWatch.js).
import { makeDevices, runBenchmark } from './harness.mjs'

const DEVICES = Number(process.env.BENCH_DEVICES || 1000)

runBenchmark(async (page) => {
  await page.click('.interface-select .dropdown')
  await page.click('.interface-select .dropdown-option')
  await page.evaluate(() => window.__fake.queue('watch_devices', { resolve: { watch: 1 } }))
  await page.click('.watch-button')
  await page.click('.watch-log-button')
  await page.waitForSelector('.watch-button[aria-pressed="true"]')
  const devices = makeDevices(DEVICES)
  const first = await page.evaluate(
    (list) =>
      new Promise((done) => {
        const start = performance.now()
        list.forEach((device, i) =>
          setTimeout(() =>
            window.dispatchEvent(
              new CustomEvent('qlr-watch', { detail: { watch: 1, event: { event: 'appeared', time: String(i), device } } }),
            ),
          ),
        )
        const wanted = `of ${list.length} devices`
        const check = () => {
          if (document.querySelector('.page-summary')?.textContent.endsWith(wanted)) done(performance.now() - start)
          else setTimeout(check, 5)
        }
        check()
      }),
    devices,
  )
  await page.waitForTimeout(1000)
  const one = await page.evaluate(
    (device) =>
      new Promise((done) => {
        const start = performance.now()
        window.dispatchEvent(
          new CustomEvent('qlr-watch', { detail: { watch: 1, event: { event: 'silent', time: 'x', device } } }),
        )
        const check = () => {
          if (document.querySelector('.silent-marker')) requestAnimationFrame(() => done(performance.now() - start))
          else setTimeout(check, 2)
        }
        check()
      }),
    devices[0],
  )
  console.log(`${DEVICES} appeared events to the table listing them all: ${first.toFixed(0)} ms`)
  console.log(`one more event (silent) to its mark on screen, batching included: ${one.toFixed(1)} ms`)
})
