// Exporting the device list in the real window: the page hands the file over, the desktop's save
// dialog takes a path typed the way a user types it (xdotool), and the file on disk is compared
// byte for byte. Cancelling writes nothing; a folder that takes no files gives an error prompt
// and leaves nothing behind. The steps build on each other and run in order.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync, readdirSync, readlinkSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { openApplication } from '../shell/driver.mjs'
import { waitFor } from '../shell/x11.mjs'
import { Page } from './page.mjs'
import { startSimulator } from './simulator.mjs'

const env = process.env
const subnet = { netmask: '255.255.255.0', gateway: '10.9.0.1' }
// Answering in this order (after 20, 70, 120 and 170 ms); texts a spreadsheet would take for
// formulas, and quotes, commas and non-ASCII letters.
const devices = [
  { mac: '02:00:00:00:01:02', name: '=HYPERLINK("http://x","y")', ip: '10.9.0.41', ...subnet, family: 'Quillora IO' },
  { mac: '02:00:00:00:01:07', name: 'Pumpe "Süd", Halle 2', ip: '10.9.0.42', ...subnet, family: 'Quillora Drive' },
  { mac: '02:00:00:00:01:0c', name: '@SUM(1+1)', ip: '10.9.0.43', ...subnet, family: '-Valve' },
  { mac: '02:00:00:00:01:11', name: 'plc-line1', ip: '10.9.0.44', ...subnet, family: '+IO' },
]
const expectedCsv = Buffer.from(
  '\ufeffMAC address,Name,IP address,Netmask,Gateway,Device family\r\n' +
    `02:00:00:00:01:02,"'=HYPERLINK(""http://x"",""y"")",10.9.0.41,255.255.255.0,10.9.0.1,Quillora IO\r\n` +
    '02:00:00:00:01:07,"Pumpe ""Süd"", Halle 2",10.9.0.42,255.255.255.0,10.9.0.1,Quillora Drive\r\n' +
    `02:00:00:00:01:0c,"'@SUM(1+1)",10.9.0.43,255.255.255.0,10.9.0.1,"'-Valve"\r\n` +
    `02:00:00:00:01:11,plc-line1,10.9.0.44,255.255.255.0,10.9.0.1,"'+IO"\r\n`,
  'utf8',
)
const expectedJson = Buffer.from(
  JSON.stringify(
    devices.map(({ mac, name, ip, netmask, gateway, family }) => ({
      mac,
      nameofstation: name,
      ip,
      netmask,
      gateway,
      family,
    })),
    null,
    2,
  ) + '\n',
  'utf8',
)
const suggested = (extension) =>
  new RegExp(`^profinet-devices-${env.QLR_APP_IF}-\\d{8}-\\d{6}\\.${extension}$`)

let simulator
let driver
let page
const folder = join(env.QLR_WORK_DIR, 'exports')

before(async () => {
  mkdirSync(folder)
  simulator = await startSimulator(devices)
  ;({ driver } = await openApplication())
  page = new Page(driver, env.QLR_OUTPUT)
})

after(async () => {
  await simulator?.stop()
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim()

// Opens the export menu, picks a format and waits for the save dialog; gives its window id.
async function openSaveDialog(format) {
  await (await page.find('//button[@aria-label="Export device list"]')).click()
  await (await page.find(`//*[@role="menu"]//button[normalize-space()="${format}"]`)).click()
  const id = await waitFor('the save dialog', () => visibleSaveDialog(), 45000).catch((error) => {
    throw new Error(`${error.message}; windows shown: ${JSON.stringify(windowNames())}`)
  })
  xdotool('windowactivate', '--sync', id)
  await sleep(300)
  return id
}

function visibleSaveDialog() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '^Save File$').split('\n')[0]
  } catch {
    return undefined
  }
}

function windowNames() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '.', 'getwindowname', '%@').split('\n')
  } catch (error) {
    return [String(error.message)]
  }
}

const dialogClosed = () => waitFor('the save dialog to close', () => !visibleSaveDialog(), 10000)

// Replaces the name field's text with a whole path, or (`keepName`) puts a folder in front of
// the suggested name, and saves.
async function saveAs(id, path, { keepName = false } = {}) {
  xdotool('windowactivate', '--sync', id)
  xdotool('key', '--clearmodifiers', keepName ? 'Home' : 'ctrl+a')
  xdotool('type', '--delay', '15', keepName ? `${path}/` : path)
  await sleep(300)
  xdotool('key', 'Return')
  await dialogClosed()
}

async function cancelDialog(id) {
  xdotool('windowactivate', '--sync', id)
  xdotool('key', 'Escape')
  await dialogClosed()
}

const fileAppears = (path) =>
  waitFor(`${path} to be written`, () => readdirSync(folder).includes(path.split('/').at(-1)), 10000)

// The application's own process (the automation build) in this network namespace. Its program
// is compared by file, not by path: a process in another mount namespace may show another path.
function applicationPid() {
  const binary = statSync(env.QLR_AUTOMATION_BINARY)
  const ownNet = readlinkSync('/proc/self/ns/net')
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const program = statSync(`/proc/${pid}/exe`)
      const same = program.dev === binary.dev && program.ino === binary.ino
      if (same && readlinkSync(`/proc/${pid}/ns/net`) === ownNet) return pid
    } catch {
      // gone, or not ours to look at
    }
  }
  throw new Error('the application process was not found')
}

test('the listed devices arrive; the export control waits for them', async () => {
  const exportButton = await page.find('//button[@aria-label="Export device list"]')
  assert.equal(await exportButton.isEnabled(), false)
  await (await page.interfaceSelect()).click()
  await (await page.find(`//*[@role="option"]`)).click()
  await page.press('Start Scan')
  await page.waitForButton('Start Scan', 'the scan to end')
  assert.equal((await page.rows()).length, devices.length)
  assert.equal(await exportButton.isEnabled(), true)
})

test('CSV through the save dialog: the file holds exactly the guarded bytes', async () => {
  const dialog = await openSaveDialog('CSV')
  await page.screenshot('export-01-save-dialog')
  const target = join(folder, 'devices.csv')
  await saveAs(dialog, target)
  await fileAppears(target)
  await waitFor('the whole file', () => readFileSync(target).length >= expectedCsv.length, 10000)
  assert.deepEqual(readFileSync(target), expectedCsv)
  assert.deepEqual(readdirSync(folder), ['devices.csv'], 'no temporary file is left')
  assert.equal(await page.prompt(), null)
})

test('an existing file is replaced only after confirmation, by what the search leaves', async () => {
  await (await page.find('//button[@aria-label="Toggle search"]')).click()
  await page.settle()
  await page.search('"')
  assert.equal((await page.rows()).length, 2)
  const target = join(folder, 'devices.csv')
  const id = await openSaveDialog('CSV')
  xdotool('key', '--clearmodifiers', 'ctrl+a')
  xdotool('type', '--delay', '15', target)
  xdotool('key', 'Return')
  await sleep(1500)
  assert.ok(visibleSaveDialog(), 'the dialog waits for the confirmation')
  assert.deepEqual(readFileSync(target), expectedCsv)
  xdotool('key', 'Return')
  await dialogClosed()
  const lines = expectedCsv.toString('utf8').split('\r\n')
  const narrowed = Buffer.from([lines[0], lines[1], lines[2], ''].join('\r\n'), 'utf8')
  await waitFor('the replaced file', () => readFileSync(target).equals(narrowed), 10000)
  assert.deepEqual(readdirSync(folder), ['devices.csv'])
  await (await page.find('//button[@aria-label="Toggle search"]')).click()
  assert.equal((await page.rows()).length, devices.length)
})

test('JSON under the suggested name: the six-field records, indented', async () => {
  const dialog = await openSaveDialog('JSON')
  await saveAs(dialog, folder, { keepName: true })
  const name = await waitFor('the JSON file', () => readdirSync(folder).find((file) => file.endsWith('.json')), 10000)
  assert.match(name, suggested('json'))
  const target = join(folder, name)
  await waitFor('the whole file', () => readFileSync(target).length >= expectedJson.length, 10000)
  assert.deepEqual(readFileSync(target), expectedJson)
  assert.deepEqual(readdirSync(folder).sort(), ['devices.csv', name])
})

test('cancelling the save dialog writes nothing', async () => {
  const before = readdirSync(folder).sort()
  await cancelDialog(await openSaveDialog('CSV'))
  await sleep(1000)
  assert.deepEqual(readdirSync(folder).sort(), before)
  assert.equal(await page.prompt(), null)
  // The page is still there to use.
  assert.equal(await (await page.find('//button[@aria-label="Export device list"]')).isEnabled(), true)
})

test('no save dialog for a script that sets the location, nor for a download of anything else', async () => {
  const pageUrl = await driver.getCurrentUrl()
  await driver.executeScript(`location.href = 'data:text/csv,a,b'`)
  await driver.executeScript(
    `const a = document.createElement('a'); a.href = '/index.html'; a.download = 'page.html'
     document.body.append(a); a.click(); a.remove()`,
  )
  await sleep(2000)
  assert.equal(visibleSaveDialog(), undefined)
  assert.equal(await page.prompt(), null)
  assert.equal(await driver.getCurrentUrl(), pageUrl)
  assert.equal((await page.rows()).length, devices.length)
})

// Runs `steps` with a small tmpfs mounted on a new folder, in the application's own mount
// namespace (the tests run as root, which ignores permission bits); the mount goes away with
// that namespace at the latest; the command keeps the application's root directory, where the
// folder's path means the same. `steps` gets the folder and a way to run a command in there.
async function withMountedFolder(name, options, steps) {
  const folder = join(env.QLR_WORK_DIR, name)
  mkdirSync(folder)
  const inApplication = (...command) =>
    execFileSync('nsenter', ['--target', applicationPid(), '--mount', '--root', ...command], { encoding: 'utf8' })
  inApplication('mount', '-t', 'tmpfs', '-o', options, `qlr-${name}`, folder)
  try {
    await steps(folder, inApplication)
  } finally {
    inApplication('umount', folder)
  }
  assert.deepEqual(readdirSync(folder), [])
}

async function dismissPrompt() {
  await page.press('OK')
  await page.overlayClosed()
}

test('a read-only folder: the error prompt, and nothing left behind', async () => {
  await withMountedFolder('read-only', 'ro,size=64k', async (folder, inApplication) => {
    await saveAs(await openSaveDialog('CSV'), join(folder, 'devices.csv'))
    const prompt = await page.waitForPrompt('the error prompt')
    assert.equal(prompt.title, 'PROFINET Scanner')
    assert.equal(prompt.text, 'Failed to save devices.csv: Read-only file system')
    await page.screenshot('export-02-read-only-folder')
    assert.equal(inApplication('ls', '-A', folder), '')
    await dismissPrompt()
  })
})

test('a full disk: the error prompt, and no half-written file', async () => {
  await withMountedFolder('full', 'size=64k', async (folder, inApplication) => {
    // Every block taken; a new empty file still fits (inodes are counted apart).
    try {
      inApplication('dd', 'if=/dev/zero', `of=${join(folder, 'filler')}`, 'bs=4096', 'status=none')
    } catch {
      // dd ends with "No space left on device", as meant
    }
    await saveAs(await openSaveDialog('CSV'), join(folder, 'devices.csv'))
    const prompt = await page.waitForPrompt('the error prompt')
    assert.equal(prompt.title, 'PROFINET Scanner')
    assert.equal(prompt.text, 'Failed to save devices.csv: No space left on device')
    await page.screenshot('export-03-full-disk')
    assert.equal(inApplication('ls', '-A', folder), 'filler\n')
    await dismissPrompt()
    inApplication('rm', join(folder, 'filler'))
  })
})
