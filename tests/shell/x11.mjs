// Looks at the application's window from the outside, through the X server and the window
// manager (xprop, xwininfo and wmctrl).
import { execFileSync } from 'node:child_process'
import { setTimeout as sleep } from 'node:timers/promises'

function run(command, args) {
  return execFileSync(command, args, { encoding: 'utf8' })
}

export async function waitFor(what, check, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await sleep(100)
  }
}

// The managed top-level windows, as the window manager lists them.
function clientWindows() {
  const list = run('xprop', ['-root', '_NET_CLIENT_LIST'])
  return [...list.matchAll(/0x[0-9a-f]+/g)].map((match) => match[0])
}

export function property(id, name) {
  return run('xprop', ['-id', id, name])
}

// The id of the managed window with this title, or undefined.
export function windowTitled(title) {
  return clientWindows().find((id) => property(id, 'WM_NAME').includes(`"${title}"`))
}

export function geometry(id) {
  const info = run('xwininfo', ['-id', id])
  const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
  return { width: number('Width'), height: number('Height') }
}

export function windowManager(...args) {
  return run('wmctrl', args)
}
