// Benchmark, not a test: the topology view on a line of 200 devices in headless Chromium, the
// fake bridge answering each read_topology a few milliseconds after it was sent (BENCH_READ_MS,
// 5). Prints the read time at eight in flight, the layout time (from the last answer to the
// frame that shows the picture) with the page's longest task meanwhile, and the frame intervals
// while the picture is dragged and wheel-zoomed (anchor: 16 ms).
import { buildIfNeeded, fakeBridgeScript, launchBrowser, makeDevices, percentile, startServer } from './harness.mjs'

const DEVICES = 200
const READ_MS = Number(process.env.BENCH_READ_MS || 5)

// In the page, before its script: each device answers with its place in the line READ_MS after
// the request; frames and long tasks are kept.
function instrument([readMs, devices]) {
  const byIp = new Map(devices.map((device, i) => [device.ip, i]))
  const peer = (i, port) => (i < 0 || i >= devices.length ? [] : [{ port_id: port, chassis_id: devices[i].nameofstation, mac: devices[i].mac }])
  const answer = (i) => ({
    ports: [
      { subslot: 0x8001, port_id: 'port-001', peers: peer(i - 1, 'port-002'), mau_type: 16, link: 'up' },
      { subslot: 0x8002, port_id: 'port-002', peers: peer(i + 1, 'port-001'), mau_type: 16, link: 'up' },
    ],
  })
  const bridge = window.webkit.messageHandlers.bridge
  const post = bridge.postMessage.bind(bridge)
  window.__reads = { inFlight: 0, most: 0 }
  bridge.postMessage = (message) => {
    if (message.cmd !== 'read_topology') return post(message)
    const reads = window.__reads
    reads.inFlight += 1
    reads.most = Math.max(reads.most, reads.inFlight)
    return new Promise((done) =>
      setTimeout(() => {
        reads.inFlight -= 1
        done(answer(byIp.get(message.args.ip)))
      }, readMs),
    )
  }
  window.__frames = []
  const tick = (time) => {
    window.__frames.push(time)
    requestAnimationFrame(tick)
  }
  requestAnimationFrame(tick)
  window.__longTasks = []
  new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => [e.startTime, e.duration]))).observe({
    type: 'longtask',
    buffered: true,
  })
}

const intervals = (frames) => frames.slice(1).map((time, i) => time - frames[i])
const describe = (list) =>
  `median ${percentile(list, 50).toFixed(2)}   p95 ${percentile(list, 95).toFixed(2)}   worst ${Math.max(...list).toFixed(2)} ms   over 16.7 ms: ${list.filter((t) => t > 17.7).length} of ${list.length}`

// In the page: the read time (from the click to the last answer) and the layout time (from the
// last answer to the first frame with every box drawn: ELK in its worker, then the drawing).
function watchRun(count) {
  return new Promise((resolve) => {
    const start = performance.now()
    let readDone = null
    const check = () => {
      const now = performance.now()
      if (readDone === null && document.querySelector('.topology-progress') === null && document.querySelector('.topology-summary')) readDone = now
      if (document.querySelectorAll('.topology-node').length === count) resolve({ read: readDone - start, layout: now - readDone, readEnd: readDone })
      else requestAnimationFrame(check)
    }
    const again = document.querySelector('.topology-read')
    ;(again ?? document.querySelector('button[aria-label="Topology"]')).click()
    requestAnimationFrame(check)
  })
}

async function frameIntervalsWhile(page, action) {
  await page.evaluate(() => (window.__frames.length = 0))
  await action()
  return intervals(await page.evaluate(() => window.__frames.slice()))
}

async function main() {
  buildIfNeeded()
  const server = await startServer()
  const browser = await launchBrowser()
  try {
    const devices = makeDevices(DEVICES)
    const page = await browser.context.newPage()
    await page.setViewportSize({ width: 1600, height: 1000 })
    await page.addInitScript(fakeBridgeScript, { interfaces: [{ name: 'eth0', description: '', mac: null, ips: [] }] })
    await page.addInitScript(instrument, [READ_MS, devices])
    await page.goto(server.url)
    await page.waitForSelector('.devices-header')
    await page.evaluate((list) => window.__fake.queue('scan_devices', { resolve: list }), devices)
    await page.click('.interface-select .dropdown')
    await page.click('.interface-select .dropdown-option')
    await page.click('.header .scan-button')
    await page.waitForFunction(() => document.querySelector('.page-summary')?.textContent.includes('devices'))
    await page.waitForTimeout(300)

    for (const opening of ['first opening', 'Read again']) {
      const run = await page.evaluate(watchRun, DEVICES)
      const { most, tasks } = await page.evaluate((from) => ({
        most: window.__reads.most,
        tasks: window.__longTasks.filter(([start]) => start >= from).map(([, duration]) => duration),
      }), run.readEnd)
      console.log(
        `${opening}: ${DEVICES} devices, answers after ${READ_MS} ms, at most ${most} in flight: read ${run.read.toFixed(0)} ms; ` +
          `layout to the drawn picture ${run.layout.toFixed(0)} ms (ELK in ${page.workers().length > 0 ? 'a worker' : 'the page'}); ` +
          `longest page task after the reads ${tasks.length ? Math.max(...tasks).toFixed(0) : '< 50'} ms`,
      )
      await page.waitForTimeout(500)
    }
    await page.waitForTimeout(500)
    const box = await page.locator('.topology-frame').boundingBox()
    const cx = box.x + box.width / 2
    const cy = box.y + box.height / 2
    const drag = async () => {
      await page.mouse.move(cx, cy)
      await page.mouse.down()
      for (let i = 1; i <= 120; i += 1) {
        await page.mouse.move(cx + 200 * Math.sin(i / 10), cy + 120 * Math.cos(i / 13))
        await page.waitForTimeout(8)
      }
      await page.mouse.up()
    }
    console.log(`dragging the whole picture (200 boxes in view): ${describe(await frameIntervalsWhile(page, drag))}`)
    const wheel = async () => {
      await page.mouse.move(cx, cy)
      for (let i = 0; i < 60; i += 1) {
        await page.mouse.wheel(0, i < 30 ? -40 : 40)
        await page.waitForTimeout(8)
      }
    }
    console.log(`wheel zoom in and out:                      ${describe(await frameIntervalsWhile(page, wheel))}`)
    for (let i = 0; i < 8; i += 1) await page.click('.topology-zoom-in')
    console.log(`dragging zoomed in (names readable):        ${describe(await frameIntervalsWhile(page, drag))}`)
    await page.close()
  } finally {
    await browser.close()
    await server.close()
  }
}

main().catch((error) => {
  console.error(error)
  process.exit(1)
})
