// The shipped program's own ends: closing its window ends it with status 0, and without a display
// it stops with status 101.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { test } from 'node:test'

import { waitFor, windowManager, windowTitled } from './x11.mjs'

const title = 'Quillora PROFINET Configurator'

function start(env) {
  const child = spawn(process.env.QLR_APP_BINARY, [], { env, stdio: ['ignore', 'ignore', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (chunk) => (stderr += chunk))
  const ended = once(child, 'exit').then(([code]) => ({ code, stderr }))
  return { child, ended }
}

test('closing the window through the window manager ends the program with status 0', async () => {
  const { ended } = start(process.env)
  const id = await waitFor('the window', () => windowTitled(title), 20000)
  windowManager('-i', '-c', id)
  const { code } = await ended
  assert.equal(code, 0)
})

test('without a display the program stops with status 101 and says why', async () => {
  const env = { ...process.env }
  delete env.DISPLAY
  delete env.WAYLAND_DISPLAY
  const { code, stderr } = await start(env).ended
  assert.equal(code, 101)
  assert.match(stderr, /^an error occurred while running the application: .+\n$/)
})
