// The device simulator (tests/devsim) on the far end of the veth pair, in the devices' namespace
// that run-e2e-tests created ($QLR_NS_DEVICES, interface $QLR_DEVICE_IF).
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { existsSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

import { waitFor } from '../shell/x11.mjs'

const env = process.env

// `name` keeps the files of one test file's simulator apart from another's; `options` are
// further devsim options (such as --rpc).
export async function startSimulator(devices, name = 'devices', options = []) {
  const file = (suffix) => join(env.QLR_WORK_DIR, name + suffix)
  const log = join(env.QLR_WORK_DIR, name === 'devices' ? 'devsim.log' : `${name}-devsim.log`)
  rmSync(file('.ready'), { force: true })
  writeFileSync(file('.json'), JSON.stringify({ devices }))
  const child = spawn(
    'ip',
    ['netns', 'exec', env.QLR_NS_DEVICES, 'python3', env.QLR_DEVSIM,
      '--iface', env.QLR_DEVICE_IF, '--config', file('.json'),
      '--state-file', file('-state.json'), '--ready-file', file('.ready'),
      '--lifetime', '600', ...options],
    { stdio: ['ignore', 'ignore', openSync(log, 'w')] },
  )
  const exited = once(child, 'exit')
  await waitFor('the simulator to be ready', () => {
    if (child.exitCode !== null) throw new Error(`the simulator ended with status ${child.exitCode}`)
    return existsSync(file('.ready'))
  }, 20000)
  return {
    // The simulator's own record of its devices, rewritten after every Set.
    state: () => JSON.parse(readFileSync(file('-state.json'), 'utf8')),
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
      await exited
    },
  }
}
