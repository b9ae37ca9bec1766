// Benchmark, not a test: a 200-device plan applied in headless Chromium while the fake bridge
// answers each Set a few milliseconds after it was sent (BENCH_SET_MS, 15). Prints every frame's
// interval while the rows change, the main thread's busy time, and the style and layout work of
// each frame; an idle second first shows what the machine gives without the run. Then the
// largest plan, 2,000 rows without MAC addresses against 200 scanned devices: the time to open
// it and to assign one row by hand, each up to the frame that shows it (anchor: 100 ms).
import { buildIfNeeded, fakeBridgeScript, launchBrowser, makeDevices, percentile, startServer } from './harness.mjs'

const DEVICES = 200
const SET_MS = Number(process.env.BENCH_SET_MS || 15)

// In the page, before its script: Set answers arrive SET_MS after each request, and every
// animation frame's time is kept.
function instrument(setMs) {
  const bridge = window.webkit.messageHandlers.bridge
  const post = bridge.postMessage.bind(bridge)
  bridge.postMessage = (message) =>
    message.cmd === 'set_name_and_ip_configuration'
      ? new Promise((done) => setTimeout(() => done('Set successful'), setMs))
      : post(message)
  window.__frames = []
  const tick = (time) => {
    window.__frames.push(time)
    requestAnimationFrame(tick)
  }
  requestAnimationFrame(tick)
}


const BIG_ROWS = 2000

// In the page: the time from the next `event` on an element matching `selector` until the
// first frame after `ready()` holds.
function timeTo([event, selector, readySource]) {
  const ready = new Function(`return (${readySource})()`)
  return new Promise((resolve) => {
    document.addEventListener(
      event,
      (e) => {
        if (!e.target.matches(selector)) return
        const start = performance.now()
        const check = () => {
          if (ready()) requestAnimationFrame(() => resolve(performance.now() - start))
          else requestAnimationFrame(check)
        }
        check()
      },
      { capture: true, once: true },
    )
  })
}

// A page that has scanned DEVICES devices; `setUp` runs in it before its own script.
async function scannedPage(browser, server, ...setUp) {
  const page = await browser.context.newPage()
  await page.addInitScript(fakeBridgeScript, { interfaces: [{ name: 'eth0', description: '', mac: null, ips: [] }] })
  if (setUp.length > 0) await page.addInitScript(...setUp)
  await page.goto(server.url)
  await page.waitForSelector('.devices-header')
  const devices = makeDevices(DEVICES)
  await page.evaluate((list) => window.__fake.queue('scan_devices', { resolve: list }), devices)
  await page.click('.interface-select .dropdown')
  await page.click('.interface-select .dropdown-option')
  await page.click('.header .scan-button')
  await page.waitForFunction((n) => document.querySelector('.page-summary')?.textContent.endsWith(`of ${n} devices`), DEVICES)
  return { page, devices }
}

async function bigPlan(browser, server) {
  const { page, devices } = await scannedPage(browser, server)
  const plan =
    'Name,IP address,Netmask,Gateway\r\n' +
    Array.from({ length: BIG_ROWS }, (_, i) => `cell-${i},10.60.${i >> 8}.${(i & 255) + 1},255.255.0.0,0.0.0.0`).join('\r\n')
  const opened = page.evaluate(timeTo, [
    'change',
    '.plan-file-input',
    `() => document.querySelector('.plan-summary')?.textContent.startsWith('${BIG_ROWS} plan rows') && document.querySelector('.plan-row') !== null`,
  ])
  await page.setInputFiles('.plan-file-input', { name: 'big.csv', mimeType: 'text/csv', buffer: Buffer.from(plan) })
  const openMs = await opened
  await page.waitForTimeout(500)
  // Row 1,000, scrolled into view.
  await page.$eval('.plan-table-wrap', (wrap) => (wrap.scrollTop = wrap.scrollHeight / 2))
  await page.waitForTimeout(300)
  const row = '.plan-row[aria-rowindex="1001"]'
  const picked = page.evaluate(timeTo, ['click', `${row} .plan-pick-button`, `() => document.querySelector('${row} .plan-assign') !== null`])
  await page.click(`${row} .plan-pick-button`)
  const pickMs = await picked
  const assigned = page.evaluate(timeTo, [
    'change',
    `${row} .plan-assign`,
    `() => document.querySelector('${row} .plan-status')?.textContent.trim() === 'Will change'`,
  ])
  await page.selectOption(`${row} .plan-assign`, devices[100].mac)
  const assignMs = await assigned
  console.log(
    `${BIG_ROWS}-row plan without MAC addresses, ${DEVICES} devices: open ${openMs.toFixed(1)} ms, ` +
      `picker ${pickMs.toFixed(1)} ms, assignment ${assignMs.toFixed(1)} ms   (anchor 100 ms: open / 100 = ${(openMs / 100).toFixed(2)}, ` +
      `picker + assignment / 100 = ${((pickMs + assignMs) / 100).toFixed(2)})`,
  )
  await page.close()
}

async function main() {
  buildIfNeeded()
  const server = await startServer()
  const browser = await launchBrowser()
  try {
    const { page, devices } = await scannedPage(browser, server, instrument, SET_MS)
    const plan =
      'MAC address,Name,IP address,Netmask,Gateway\r\n' +
      devices.map((d, i) => `${d.mac},line-${i},10.50.${i >> 8}.${(i & 255) + 1},255.255.0.0,0.0.0.0`).join('\r\n')
    await page.setInputFiles('.plan-file-input', { name: 'line.csv', mimeType: 'text/csv', buffer: Buffer.from(plan) })
    await page.waitForSelector('.plan-apply:not([disabled])')
    await page.waitForTimeout(500)
    const idle = await page.evaluate(async () => {
      window.__frames.length = 0
      await new Promise((done) => setTimeout(done, 1000))
      const f = window.__frames
      return f.slice(1).map((t, i) => t - f[i])
    })
    console.log(`idle: ${idle.length} frames in 1 s, worst ${Math.max(...idle).toFixed(2)} ms`)

    // Style and layout work of each frame: forced at the start of the frame, before paint.
    await page.evaluate(() => {
      window.__work = []
      const measure = () => {
        const start = performance.now()
        void document.body.offsetHeight
        window.__work.push(performance.now() - start)
        if (!document.querySelector('.plan-summary')?.textContent.startsWith('Changed')) requestAnimationFrame(measure)
      }
      requestAnimationFrame(measure)
      window.__frames.length = 0
    })
    const metricsSession = await page.context().newCDPSession(page)
    await metricsSession.send('Performance.enable')
    const metrics = async () =>
      Object.fromEntries((await metricsSession.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]))
    const before = await metrics()
    const started = Date.now()
    await page.click('.plan-apply')
    await page.waitForFunction(() => document.querySelector('.plan-summary')?.textContent.startsWith('Changed'), null, { timeout: 120000 })
    const seconds = (Date.now() - started) / 1000
    const afterRun = await metrics()
    const busy = (name) => 1000 * (afterRun[name] - before[name])
    const { frames, work } = await page.evaluate(() => ({ frames: window.__frames, work: window.__work }))
    const intervals = frames.slice(1).map((time, i) => time - frames[i])
    console.log(`${DEVICES}-device plan, Set answers after ${SET_MS} ms, 4 at a time: run ${seconds.toFixed(2)} s, ${intervals.length} frames`)
    console.log(
      `frame interval  median ${percentile(intervals, 50).toFixed(2)}   p99 ${percentile(intervals, 99).toFixed(2)}   worst ${Math.max(...intervals).toFixed(2)} ms   over 16.7 ms: ${intervals.filter((t) => t > 16.7 + 1).length}`,
    )
    const long = intervals.map((t, i) => [i, t]).filter(([, t]) => t > 17.7)
    console.log(`frames over 16.7 ms (index of ${intervals.length}: ms): ${long.map(([i, t]) => `${i}: ${t.toFixed(1)}`).join(', ') || 'none'}`)
    console.log(
      `main thread busy during the run: ${busy('TaskDuration').toFixed(0)} ms of ${(seconds * 1000).toFixed(0)} ms ` +
        `(script ${busy('ScriptDuration').toFixed(0)}, style ${busy('RecalcStyleDuration').toFixed(0)}, layout ${busy('LayoutDuration').toFixed(0)}); ` +
        `per row update ${(busy('TaskDuration') / (2 * DEVICES)).toFixed(2)} ms`,
    )
    console.log(`style and layout per frame  median ${percentile(work, 50).toFixed(2)}   worst ${Math.max(...work).toFixed(2)} ms`)
    await page.close()
    await bigPlan(browser, server)
  } finally {
    await browser.close()
    await server.close()
  }
}

main().catch((error) => {
  console.error(error)
  process.exit(1)
})
