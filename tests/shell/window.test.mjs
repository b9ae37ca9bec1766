// The real application window, driven through WebKitWebDriver (see run-window-tests).
import assert from 'node:assert/strict'
import { readFileSync, readdirSync, existsSync } from 'node:fs'
import { createServer } from 'node:http'
import { join, relative } from 'node:path'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { bridge, inPage } from './bridge.mjs'
import { openApplication, windowTitle as title } from './driver.mjs'
import { geometry, property, waitFor, windowManager, windowTitled } from './x11.mjs'

const env = process.env
const pageUrl = 'app://localhost/index.html'

let driver
let windowId
let server
let foreign
const foreignHits = []

before(async () => {
  server = createServer((request, response) => {
    foreignHits.push(request.url)
    response.end('<p>foreign page</p>')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  foreign = `http://127.0.0.1:${server.address().port}`

  ;({ driver, windowId } = await openApplication())
})

after(async () => {
  server?.close()
  // The last test ends the application; the driver may not answer for a session without it.
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

test('the window opens at 1200 × 800 without decorations, with its icon', async () => {
  assert.deepEqual(geometry(windowId), { width: 1200, height: 800 })
  // Motif hints: decorations flag set, no decorations; the window manager draws no frame.
  assert.match(property(windowId, '_MOTIF_WM_HINTS'), /= 0x2, 0x0,/)
  assert.match(property(windowId, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0$/m)
  assert.match(property(windowId, 'WM_NORMAL_HINTS'), /minimum size: 1200 by 800/)
  assert.match(property(windowId, '_NET_WM_ICON'), /Icon \(48 x 48\)/)
})

test('the window cannot be made smaller than 1200 × 800', async () => {
  windowManager('-i', '-r', windowId, '-e', '0,-1,-1,800,600')
  await driver.manage().window().setRect({ width: 900, height: 500 })
  await sleep(500)
  assert.deepEqual(geometry(windowId), { width: 1200, height: 800 })
  const rect = await driver.manage().window().getRect()
  assert.deepEqual([rect.width, rect.height], [1200, 800])
})

test('the page runs its script and loads its style sheet, both fonts and the logo', async () => {
  const page = await inPage(
    driver,
    `const fonts = []
     for (const weight of [400, 600]) {
       const faces = await document.fonts.load(weight + ' 16px "Open Sans"')
       fonts.push(faces.map((face) => face.weight + ' ' + face.status))
     }
     const logo = document.querySelector('img[src*="quillora-scanner-logo"]')
     await logo.decode()
     return {
       title: document.title,
       rules: Array.from(document.styleSheets, (sheet) => sheet.cssRules.length),
       fonts,
       logo: [logo.complete, logo.naturalWidth > 0],
     }`,
  )
  assert.equal(page.title, 'Quillora PROFINET Scanner')
  assert.equal(page.rules.length, 1)
  assert.ok(page.rules[0] > 0)
  assert.deepEqual(page.fonts, [['400 loaded'], ['600 loaded']])
  assert.deepEqual(page.logo, [true, true])
})

// FNV-1a over the bytes, the same in the page and here.
const fnv1a = `(bytes) => { let h = 0x811c9dc5; for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0; return h }`
const hash = eval(fnv1a)

function builtFiles(dir) {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => '/' + relative(dir, join(entry.parentPath ?? entry.path, entry.name)))
}

// (The types the files are served with are checked by the content table's unit tests: custom
// scheme responses show the page no headers.)
test('every built file is served with its content; other paths get the page', async () => {
  const index = readFileSync(join(env.QLR_WEB_DIST, 'index.html'))
  const expected = builtFiles(env.QLR_WEB_DIST).map((path) => {
    const bytes = readFileSync(join(env.QLR_WEB_DIST, path))
    return { path, size: bytes.length, hash: hash(bytes) }
  })
  for (const path of ['/', '/no/such/file.js', '/assets/']) {
    expected.push({ path, size: index.length, hash: hash(index) })
  }
  const served = await inPage(
    driver,
    `const hash = ${fnv1a}
     const out = []
     for (const path of args[0]) {
       const response = await fetch(path)
       const bytes = new Uint8Array(await response.arrayBuffer())
       out.push({ path, size: bytes.length, hash: hash(bytes) })
     }
     return out`,
    expected.map((file) => file.path),
  )
  assert.deepEqual(served, expected)
})

test('get_interfaces lists the interfaces through the bridge, loopback left out', async () => {
  const answer = await bridge(driver, 'get_interfaces')
  assert.equal(answer.resolved, true)
  const names = answer.value.map((entry) => entry.name).sort()
  assert.deepEqual(names, ['qlr-win0', 'qlr-win1'])
  const own = answer.value.find((entry) => entry.name === 'qlr-win0')
  assert.equal(own.description, '')
  assert.equal(own.mac, '02:00:00:00:5e:01')
  assert.ok(own.ips.includes('10.77.0.1/24'), JSON.stringify(own.ips))

  // Many calls in flight at once: each is answered once, with its own answer.
  const answers = await inPage(
    driver,
    `const post = (cmd) => window.webkit.messageHandlers.bridge.postMessage({ cmd, args: {} })
       .then((value) => Array.isArray(value), (error) => error.message)
     return Promise.all(Array.from({ length: 20 }, (_, i) => post(i % 2 ? 'get_interfaces' : 'nope' + i)))`,
  )
  assert.deepEqual(
    answers,
    Array.from({ length: 20 }, (_, i) => (i % 2 ? true : `"Command nope${i} not found"`)),
  )
})

test('calls that are not granted or malformed are rejected with their texts', async () => {
  const cases = [
    ['no_such_command', '"Command no_such_command not found"'],
    ['Get_interfaces', '"Command Get_interfaces not found"'],
    ['window.set_fullscreen', '"Command window.set_fullscreen not found"'],
    ['window.', '"Command window. not found"'],
  ]
  for (const [cmd, message] of cases) {
    assert.deepEqual(await bridge(driver, cmd), { resolved: false, message }, cmd)
  }
  const malformed = await inPage(
    driver,
    `return Promise.all([{ args: {} }, { cmd: 7 }, { cmd: 'get_interfaces', args: [] }, 'text']
       .map((message) => window.webkit.messageHandlers.bridge.postMessage(message)
         .then(() => 'resolved', (error) => JSON.parse(error.message))))`,
  )
  assert.equal(new Set(malformed).size, 1)
  assert.match(malformed[0], /^Invalid bridge message/)
})

test('a device command is answered from its worker thread', async () => {
  const answer = await bridge(driver, 'scan_devices', { interface: 'qlr-missing0' })
  assert.equal(answer.resolved, false)
  assert.match(JSON.parse(answer.message), /^Scan failed: /)
})

test('maximize, restore, toggle and minimize work through the bridge', async () => {
  const maximized = async () => (await bridge(driver, 'window.is_maximized')).value
  const settle = (want) => waitFor(`is_maximized to be ${want}`, async () => (await maximized()) === want)

  assert.equal(await maximized(), false)
  assert.equal((await bridge(driver, 'window.maximize')).resolved, true)
  await settle(true)
  await waitFor('full screen size', () => geometry(windowId).width === 1920)
  await bridge(driver, 'window.unmaximize')
  await settle(false)
  await waitFor('the size to return', () => geometry(windowId).width === 1200)
  assert.deepEqual(geometry(windowId), { width: 1200, height: 800 })

  await bridge(driver, 'window.toggle_maximize')
  await settle(true)
  await bridge(driver, 'window.toggle_maximize')
  await settle(false)

  await bridge(driver, 'window.minimize')
  await waitFor('the window to be hidden', () =>
    property(windowId, '_NET_WM_STATE').includes('_NET_WM_STATE_HIDDEN'),
  )
  windowManager('-i', '-a', windowId)
  await waitFor('the window to be shown again', () =>
    !property(windowId, '_NET_WM_STATE').includes('_NET_WM_STATE_HIDDEN'),
  )
})

test('start_dragging without the primary button held leaves the window where it is', async () => {
  const before = await driver.manage().window().getRect()
  assert.deepEqual(await bridge(driver, 'window.start_dragging'), { resolved: true, value: null })
  await sleep(300)
  assert.deepEqual(await driver.manage().window().getRect(), before)
  // The pointer is not captured by a stuck move: the page still gets its clicks.
  await driver.executeScript(`window.clicked = false; document.body.addEventListener('click', () => { window.clicked = true })`)
  await driver.actions().move({ x: 600, y: 600 }).click().perform()
  assert.equal(await driver.executeScript('return window.clicked'), true)
})

test('no frame navigates away from the app origin', async () => {
  const attempts = [
    `location.href = arguments[0] + '/top'`,
    `const f = document.createElement('iframe'); f.src = arguments[0] + '/frame'; document.body.append(f)`,
    `window.open(arguments[0] + '/window')`,
    `location.href = 'data:text/html,<p>data</p>'`,
    `location.href = 'file:///etc/hostname'`,
  ]
  for (const script of attempts) {
    await driver.executeScript(script, foreign)
  }
  await sleep(1000)
  assert.deepEqual(foreignHits, [])
  assert.equal(await driver.getCurrentUrl(), pageUrl)
  assert.equal(await driver.executeScript(`return document.querySelector('iframe').contentWindow.location.href`), 'about:blank')
  assert.equal((await driver.getAllWindowHandles()).length, 1)
})

test('a clicked web or mail link goes to the system, any other scheme nowhere', async () => {
  const opened = join(env.QLR_WORK_DIR, 'opened-links')
  const links = [`${foreign}/clicked`, 'mailto:someone@example.com', 'file:///etc/hostname', 'ftp://127.0.0.1/x']
  for (const [i, href] of links.entries()) {
    await driver.executeScript(
      `const a = document.createElement('a'); a.id = 'link' + arguments[1]; a.href = arguments[0];
       a.textContent = 'link'; a.style = 'position:fixed;left:10px;top:' + (100 + 30 * arguments[1]) + 'px;z-index:9999';
       document.body.append(a)`,
      href,
      i,
    )
    await driver.findElement({ id: `link${i}` }).click()
  }
  await waitFor('the system handler', () => existsSync(opened) && readFileSync(opened, 'utf8').split('\n').length > 2)
  await sleep(500)
  assert.deepEqual(readFileSync(opened, 'utf8').trim().split('\n').sort(), links.slice(0, 2).sort())
  assert.deepEqual(foreignHits, [])
  assert.equal(await driver.getCurrentUrl(), pageUrl)
})

test('window.close closes the window and ends the application', async () => {
  // The window may be gone before the script's own answer arrives.
  await driver
    .executeScript(`window.webkit.messageHandlers.bridge.postMessage({ cmd: 'window.close', args: {} })`)
    .catch(() => undefined)
  await waitFor('the window to close', () => windowTitled(title) === undefined)
})
