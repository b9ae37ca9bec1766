// The device simulator (tests/devsim) on the far end of the veth pair, in the devices' namespace
// that run-e2e-tests created ($QLR_NS_DEVICES, interface $QLR_DEVICE_IF).
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { existsSync, openSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

import { waitFor } from '../shell/x11.mjs'

const env = process.env

export async function startSimulator(devices) {
  const file = (name) => join(env.QLR_WORK_DIR, name)
  writeFileSync(file('devices.json'), JSON.stringify({ devices }))
  const child = spawn(
    'ip',
    ['netns', 'exec', env.QLR_NS_DEVICES, 'python3', env.QLR_DEVSIM,
      '--iface', env.QLR_DEVICE_IF, '--config', file('devices.json'),
      '--state-file', file('devices-state.json'), '--ready-file', file('devices.ready'),
      '--lifetime', '600'],
    { stdio: ['ignore', 'ignore', openSync(file('devsim.log'), 'w')] },
  )
  const exited = once(child, 'exit')
  await waitFor('the simulator to be ready', () => {
    if (child.exitCode !== null) throw new Error(`the simulator ended with status ${child.exitCode}`)
    return existsSync(file('devices.ready'))
  }, 20000)
  return {
    // The simulator's own record of its devices, rewritten after every Set.
    state: () => JSON.parse(readFileSync(file('devices-state.json'), 'utf8')),
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
      await exited
    },
  }
}
