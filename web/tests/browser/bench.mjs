// Benchmark, not a test: with 10,000 devices, how long one search keystroke, one sort
// and one page change take to update the screen in headless Chromium.
// "work" = from the event to the DOM updated and laid out (script, style, layout);
// "frame" = from the event to just after the next frame was produced (adds paint and
// the wait for that frame).
import { makeDevices, runBenchmark } from './harness.mjs'

const DEVICES = 10000
const RUNS = Number(process.env.BENCH_RUNS || 41)

function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const middle = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2
}

// Runs in the page: times one action.
function pageMeasure([kind, step]) {
  const actions = {
    search: () => {
      const input = document.querySelector('.search-input')
      const texts = ['s', 'st', 'sta', 'stat', 'stati', 'statio', 'station', 'station-', 'station-1', 'station-12', '1', '19', '192', '192.168.1', 'et 200', '']
      input.value = texts[step % texts.length]
      input.dispatchEvent(new Event('input', { bubbles: true }))
    },
    sort: () => {
      const titles = [...document.querySelectorAll('.header-action-button .header-title')]
      const title = titles.find((node) => node.textContent === (step % 6 < 3 ? 'Name' : 'IP address'))
      title.parentElement.click()
    },
    page: () => document.querySelector(step % 2 ? '.previous-page' : '.next-page').click(),
  }
  return new Promise((done) => {
    const start = performance.now()
    actions[kind]()
    let work = 0
    // Vue flushes its updates in a microtask queued by the action; this one runs after it.
    queueMicrotask(() => {
      void document.body.offsetHeight
      work = performance.now() - start
    })
    requestAnimationFrame(() => {
      const channel = new MessageChannel()
      channel.port1.onmessage = () => done({ work, frame: performance.now() - start })
      channel.port2.postMessage(0)
    })
  })
}

runBenchmark(async (page) => {
  await page.evaluate((devices) => window.__fake.queue('scan_devices', { resolve: devices }), makeDevices(DEVICES))
  await page.click('.interface-select .dropdown')
  await page.click('.interface-select .dropdown-option')
  await page.click('.header .scan-button')
  await page.waitForFunction(
    (n) => document.querySelector('.page-summary')?.textContent.endsWith(`of ${n} devices`),
    DEVICES,
  )
  await page.click('.toggle-search-button')
  await page.waitForTimeout(600)

  const results = {}
  for (const kind of ['search', 'page', 'sort']) {
    const samples = []
    for (let step = 0; step < RUNS + 3; step += 1) {
      const sample = await page.evaluate(pageMeasure, [kind, step])
      if (step >= 3) samples.push(sample) // warm-up
      await page.waitForTimeout(20)
    }
    if (kind === 'search') {
      await page.evaluate(() => {
        const input = document.querySelector('.search-input')
        input.value = ''
        input.dispatchEvent(new Event('input', { bubbles: true }))
      })
    }
    results[kind] = {
      work: median(samples.map((s) => s.work)),
      frame: median(samples.map((s) => s.frame)),
      worstWork: Math.max(...samples.map((s) => s.work)),
    }
  }
  console.log(`devices: ${DEVICES}, runs per action: ${RUNS} (medians, ms)`)
  for (const [kind, label] of [['search', 'search keystroke'], ['sort', 'sort'], ['page', 'page change']]) {
    const r = results[kind]
    console.log(
      `${label.padEnd(17)} work ${r.work.toFixed(2).padStart(6)}   frame ${r.frame.toFixed(2).padStart(6)}   (worst work ${r.worstWork.toFixed(2)})`,
    )
  }
})
