import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { shallowRef } from 'vue'
import { BATCH_MS, useLinkWatch } from '../../src/composables/useLinkWatch.js'

// The shell's side: answers watch_devices with watch 1, and lets the test push its messages.
function installShell(start = () => Promise.resolve({ watch: 1 })) {
  const calls = []
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage(message) {
          calls.push(message.cmd)
          return message.cmd === 'stop_watch' ? Promise.resolve(null) : start()
        },
      },
    },
  }
  return calls
}
const push = (detail) => window.dispatchEvent(new CustomEvent('qlr-watch', { detail }))
const device = (n, nameofstation = '') => ({ mac: `00:00:00:00:00:0${n}`, nameofstation, ip: '', netmask: '', gateway: '', family: '' })
const event = (kind, n) => ({ watch: 1, event: { event: kind, time: `t${n}`, device: device(n) } })

describe('useLinkWatch', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    vi.useRealTimers()
    delete window.webkit
  })

  it('follows events in batches, and a failure ends it after the events that came before it', async () => {
    installShell()
    const devices = shallowRef([device(9)])
    const seen = []
    const failures = []
    const watch = useLinkWatch({ devices, onEvent: (e) => seen.push(e.event), onFailure: (r) => failures.push(r) })
    await watch.start('eth0')
    expect(watch.watching.value).toBe(true)
    push(event('appeared', 1))
    push(event('appeared', 2))
    expect(devices.value).toEqual([device(9)]) // the batch has not been taken yet
    vi.advanceTimersByTime(BATCH_MS)
    expect(devices.value.map((d) => d.mac)).toEqual(['00:00:00:00:00:09', '00:00:00:00:00:01', '00:00:00:00:00:02'])
    push(event('silent', 2))
    push({ watch: 1, end: 'Scan failed: gone' })
    expect(watch.watching.value).toBe(false)
    expect([...watch.silent.value]).toEqual(['00:00:00:00:00:02'])
    expect(watch.log.value.map((line) => line.what)).toEqual([
      'Appeared',
      'Appeared',
      'Silent: no answer to three scans',
      'Watch ended: Scan failed: gone',
    ])
    expect(seen).toEqual(['appeared', 'appeared', 'silent'])
    expect(failures).toEqual(['Scan failed: gone'])
  })

  it('a new watch starts a new log and silent set; stop waits for the end; a refused start is a failure', async () => {
    const calls = installShell()
    const devices = shallowRef([])
    const failures = []
    const watch = useLinkWatch({ devices, onFailure: (r) => failures.push(r) })
    await watch.start('eth0')
    push(event('silent', 1))
    vi.advanceTimersByTime(BATCH_MS)
    await watch.stop()
    expect(watch.stopping.value).toBe(true)
    expect(watch.watching.value).toBe(true)
    push({ watch: 1, end: null })
    expect(watch.watching.value).toBe(false)
    expect(watch.log.value).toHaveLength(1)
    await watch.start('eth0')
    expect(watch.log.value).toEqual([])
    expect(watch.silent.value.size).toBe(0)
    expect(calls).toEqual(['watch_devices', 'stop_watch', 'watch_devices'])

    installShell(() => Promise.reject(new Error(JSON.stringify('A watch is already running'))))
    const refused = useLinkWatch({ devices, onFailure: (r) => failures.push(r) })
    await refused.start('eth0')
    expect(refused.watching.value).toBe(false)
    expect(failures).toEqual(['A watch is already running'])
  })
})
