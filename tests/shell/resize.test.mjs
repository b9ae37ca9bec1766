// Resizing the undecorated window by its edges with a real pointer (xdotool's XTest events),
// under the window manager that run-window-tests starts.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { bridge, inPage } from './bridge.mjs'
import { openApplication } from './driver.mjs'
import { waitFor } from './x11.mjs'

const here = import.meta.dirname

let driver
let windowId

before(async () => {
  ;({ driver, windowId } = await openApplication())
})

after(async () => {
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

function placement() {
  const info = execFileSync('xwininfo', ['-id', windowId], { encoding: 'utf8' })
  const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
  return {
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
  }
}

const size = () => {
  const { width, height } = placement()
  return { width, height }
}

function pointer(...args) {
  execFileSync('xdotool', args)
}

// Moves the pointer to (x, y) of the window, coming from 3 pixels further inside, as a person's
// pointer that rests on the edge would.
async function hover(x, y) {
  const at = placement()
  const inward = (value, extent) => (value < extent / 2 ? value + 3 : value - 3)
  pointer('mousemove', String(at.x + inward(x, at.width)), String(at.y + inward(y, at.height)))
  await sleep(150)
  pointer('mousemove', String(at.x + x), String(at.y + y))
  await sleep(300)
}

// Moves the pointer onto (x, y) of the window from 10 pixels outside it.
async function enter(x, y) {
  const at = placement()
  const outward = (value, extent) => (value < extent / 2 ? value - 10 : value + 10)
  pointer('mousemove', String(at.x + outward(x, at.width)), String(at.y + outward(y, at.height)))
  await sleep(150)
  pointer('mousemove', String(at.x + x), String(at.y + y))
  await sleep(300)
}

function cursor() {
  return JSON.parse(execFileSync('python3', [join(here, 'cursor-image.py')], { encoding: 'utf8' }))
}

// Presses the primary button at (x, y) of the window, moves by (dx, dy) in steps, releases.
async function drag(x, y, dx, dy) {
  await hover(x, y)
  pointer('mousedown', '1')
  await sleep(200)
  const steps = 5
  for (let i = 1; i <= steps; i += 1) {
    pointer('mousemove_relative', '--', String(Math.round(dx / steps)), String(Math.round(dy / steps)))
    await sleep(80)
  }
  await sleep(200)
  pointer('mouseup', '1')
  await sleep(400)
}

test('the pointer over an edge or corner shows a resize cursor, over the page it does not', async () => {
  await waitFor('the window at 1200 × 800', () => size().width === 1200 && size().height === 800)
  await hover(600, 400)
  const page = cursor()
  const shapes = {}
  for (const [edge, x, y] of [
    ['se', 1199, 799],
    ['e', 1198, 400],
    ['s', 600, 798],
    ['w', 1, 400],
    ['nw', 0, 0],
  ]) {
    await hover(x, y)
    shapes[edge] = cursor()
    assert.notEqual(shapes[edge].hash, page.hash, `${edge}: the cursor over the page (${JSON.stringify(page)})`)
    if (shapes[edge].name) assert.match(shapes[edge].name, /resize|corner|side/, edge)
  }
  // Coming onto the border from outside the window shows the same cursors.
  for (const [edge, x, y] of [
    ['e', 1198, 400],
    ['se', 1199, 799],
  ]) {
    await enter(x, y)
    assert.equal(cursor().hash, shapes[edge].hash, `${edge} entered from outside`)
  }
  assert.notEqual(shapes.se.hash, shapes.e.hash)
  assert.notEqual(shapes.e.hash, shapes.s.hash)
  await hover(600, 400)
  assert.equal(cursor().hash, page.hash, 'back over the page, its own cursor again')
})

test('dragging the bottom-right corner outward grows the window by the drag', async () => {
  await drag(1198, 798, 100, 60)
  await waitFor('the window to grow', () => size().width > 1200)
  const grown = size()
  assert.ok(Math.abs(grown.width - 1300) <= 3, JSON.stringify(grown))
  assert.ok(Math.abs(grown.height - 860) <= 3, JSON.stringify(grown))
})

test('dragging the left and top edges inward stops at 1200 × 800', async () => {
  const start = placement()
  assert.ok(start.width > 1200 && start.height > 800, JSON.stringify(start))
  await drag(1, 400, 300, 0)
  await drag(600, 1, 0, 250)
  const end = placement()
  assert.deepEqual({ width: end.width, height: end.height }, { width: 1200, height: 800 })
  // The right and bottom edges stayed where they were: the window shrank from the left and top.
  assert.ok(Math.abs(end.x + end.width - (start.x + start.width)) <= 3, JSON.stringify({ start, end }))
  assert.ok(Math.abs(end.y + end.height - (start.y + start.height)) <= 3, JSON.stringify({ start, end }))
})

test('a pointer moving with the button held reaches the page also over the border', async () => {
  await inPage(
    driver,
    `window.qlrMoves = []
     addEventListener('mousemove', (event) => { if (event.buttons) window.qlrMoves.push(event.clientX) })`,
  )
  const at = placement()
  // Five steps from inside the page to 2 pixels from the right edge, on the border.
  await hover(at.width - 37, 400)
  pointer('mousedown', '1')
  await sleep(200)
  for (let i = 0; i < 5; i += 1) {
    pointer('mousemove_relative', '--', '7', '0')
    await sleep(80)
  }
  const moves = await inPage(driver, 'return window.qlrMoves')
  pointer('mouseup', '1')
  await sleep(300)
  assert.ok(moves.length >= 5, JSON.stringify(moves))
  assert.ok(moves.at(-1) >= at.width - 2, `the last move the page saw: ${JSON.stringify(moves)}`)
})

test('a maximized window has no resize border', async () => {
  await bridge(driver, 'window.maximize')
  await waitFor('maximized', () => size().width === 1920)
  const full = size()
  await hover(600, 400)
  const page = cursor()
  await hover(full.width - 1, full.height - 1)
  assert.equal(cursor().hash, page.hash, 'no resize cursor at the corner')
  await drag(full.width - 1, full.height - 1, -300, -200)
  assert.deepEqual(size(), full)
  assert.equal((await bridge(driver, 'window.is_maximized')).value, true)
  await bridge(driver, 'window.unmaximize')
  await waitFor('restored', () => size().width === 1200)
})
