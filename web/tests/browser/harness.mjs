// Shared pieces of the browser tests and the benchmark: a bounded static server for
// web/dist, Debian's Chromium through playwright-core, and a fake native bridge.
import { spawnSync } from 'node:child_process'
import { createServer } from 'node:http'
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join, normalize, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

export const WEB_ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)))
export const DIST = join(WEB_ROOT, 'dist')
export const OUTPUT = join(WEB_ROOT, 'test-output')

const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium'

function newestTime(path) {
  const info = statSync(path)
  if (!info.isDirectory()) return info.mtimeMs
  return Math.max(info.mtimeMs, ...readdirSync(path).map((name) => newestTime(join(path, name))))
}

// Builds web/dist when it is missing or older than its sources.
export function buildIfNeeded() {
  const index = join(DIST, 'index.html')
  const sources = ['src', 'index.html', 'vite.config.js', 'package-lock.json'].map((name) => join(WEB_ROOT, name))
  if (existsSync(index) && statSync(index).mtimeMs >= Math.max(...sources.map(newestTime))) return
  console.log('building web/dist ...')
  const result = spawnSync('npx', ['vite', 'build', '--logLevel', 'warn'], { cwd: WEB_ROOT, stdio: 'inherit' })
  if (result.status !== 0) throw new Error('vite build failed')
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
}

// Serves web/dist on 127.0.0.1 like the shell's content table: unknown paths get index.html.
export async function startServer() {
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname)
    let file = normalize(join(DIST, path))
    if (!file.startsWith(DIST + sep) || !existsSync(file) || statSync(file).isDirectory()) {
      file = join(DIST, 'index.html')
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' })
    response.end(readFileSync(file))
  })
  server.keepAliveTimeout = 1000
  server.headersTimeout = 5000
  server.requestTimeout = 5000
  await new Promise((done) => server.listen(0, '127.0.0.1', done))
  const { port } = server.address()
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise((done) => {
        server.closeAllConnections?.()
        server.close(done)
      }),
  }
}

export async function launchBrowser() {
  if (!existsSync(CHROMIUM)) {
    throw new Error(`${CHROMIUM} is missing: install Debian's chromium (apt-get install -y chromium)`)
  }
  const profile = mkdtempSync(join(tmpdir(), 'qlr-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1200, height: 800 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  })
  // Nothing but the local server may be reached.
  await context.route(/^(?!http:\/\/127\.0\.0\.1[:/]).*/, (route) => route.abort())
  return {
    context,
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
    },
  }
}

// Installed before the page's own script: window.webkit.messageHandlers.bridge as the
// native shell provides it. postMessage clones its argument like WebKit does (a Vue
// proxy throws), answers from per-command queues, and records every call.
export function fakeBridgeScript(config) {
  const state = {
    calls: [],
    queues: {},
    pending: [],
    maximized: false,
    cloneErrors: 0,
    alerts: 0,
    interfaces: config.interfaces ?? [],
  }
  window.alert = () => {
    state.alerts += 1
  }
  const resolved = (value) => Promise.resolve(structuredClone(value))
  const rejected = (value) => Promise.reject(new Error(JSON.stringify(value)))
  function fallback(message) {
    switch (message.cmd) {
      case 'get_interfaces':
        return { resolve: state.interfaces }
      case 'window.is_maximized':
        return { resolve: state.maximized }
      case 'window.maximize':
        state.maximized = true
        return { resolve: null }
      case 'window.unmaximize':
        state.maximized = false
        return { resolve: null }
      case 'window.toggle_maximize':
        state.maximized = !state.maximized
        return { resolve: null }
      case 'window.minimize':
      case 'window.close':
      case 'window.start_dragging':
        return { resolve: null }
      default:
        return { reject: `Command ${message.cmd} not found` }
    }
  }
  window.__fake = {
    state,
    queue(cmd, outcome) {
      ;(state.queues[cmd] ??= []).push(outcome)
    },
    calls(cmd) {
      return state.calls.filter((call) => call.cmd === cmd)
    },
    pendingCount(cmd) {
      return state.pending.filter((entry) => entry.cmd === cmd).length
    },
    settle(cmd, outcome) {
      const index = state.pending.findIndex((entry) => entry.cmd === cmd)
      if (index < 0) throw new Error(`no pending ${cmd}`)
      const [entry] = state.pending.splice(index, 1)
      if ('reject' in outcome) entry.reject(new Error(JSON.stringify(outcome.reject)))
      else entry.resolve(structuredClone(outcome.resolve))
    },
  }
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage(message) {
          let copy
          try {
            copy = structuredClone(message)
          } catch (error) {
            state.cloneErrors += 1
            throw error
          }
          state.calls.push(copy)
          const queue = state.queues[copy.cmd]
          const outcome = queue && queue.length > 0 ? queue.shift() : fallback(copy)
          if (outcome.defer) {
            return new Promise((resolve, reject) => state.pending.push({ cmd: copy.cmd, resolve, reject }))
          }
          return 'reject' in outcome ? rejected(outcome.reject) : resolved(outcome.resolve)
        },
      },
    },
  }
}

const FAMILIES = ['S7-1500', 'ET 200SP', 'IM 155-6', 'SCALANCE X', 'ET 200MP']

// n distinct devices with varied fields, in a fixed order.
export function makeDevices(n, start = 0) {
  return Array.from({ length: n }, (_, k) => {
    const i = k + start
    const hex = (value) => value.toString(16).padStart(2, '0')
    return {
      mac: `00:1b:1b:${hex((i >> 16) & 255)}:${hex((i >> 8) & 255)}:${hex(i & 255)}`,
      nameofstation: `station-${String(i).padStart(3, '0')}`,
      ip: `192.168.${Math.floor(i / 250)}.${(i % 250) + 1}`,
      netmask: '255.255.255.0',
      gateway: `192.168.${Math.floor(i / 250)}.254`,
      family: FAMILIES[i % FAMILIES.length],
    }
  })
}

// Runs a benchmark's `measure(page)` on the built page with a fake bridge offering eth0, then
// closes everything; a failure ends the process with status 1.
export function runBenchmark(measure) {
  const run = async () => {
    buildIfNeeded()
    const server = await startServer()
    const browser = await launchBrowser()
    try {
      const page = await browser.context.newPage()
      await page.addInitScript(fakeBridgeScript, { interfaces: [{ name: 'eth0', description: '', mac: null, ips: [] }] })
      await page.goto(server.url)
      await page.waitForSelector('.devices-header')
      await measure(page)
    } finally {
      await browser.close()
      await server.close()
    }
  }
  run().catch((error) => {
    console.error(error)
    process.exit(1)
  })
}

// The p-th percentile of a list of figures (the benchmarks' frame intervals).
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]
}
