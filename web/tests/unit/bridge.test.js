import { afterEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import {
  appWindow,
  call,
  commands,
  onSaveFailed,
  rejectionValue,
  SAVE_FAILED_EVENT,
  saveFile,
  WATCH_EVENT,
  watchDevices,
} from '../../src/bridge.js'

// A stand-in for WebKit's handler: the message is structured-cloned, which refuses proxies.
function installBridge(answer) {
  const messages = []
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage(message) {
          const copy = structuredClone(message)
          messages.push(copy)
          return answer(copy)
        },
      },
    },
  }
  return messages
}
afterEach(() => {
  delete window.webkit
})

describe('rejectionValue', () => {
  it.each([
    [new Error('"Scan failed: no such device"'), 'Scan failed: no such device'],
    [new Error('{"code":3}'), { code: 3 }],
    [new Error('plain words'), 'plain words'],
    [new Error(''), ''],
    ['"already a string"', 'already a string'],
  ])('%s', (error, value) => {
    expect(rejectionValue(error)).toEqual(value)
  })
})

describe('call', () => {
  it('sends a plain copy of reactive arguments and resolves with the answer', async () => {
    const messages = installBridge(() => Promise.resolve([{ name: 'eth0' }]))
    const args = reactive({ interface: 'eth0' })
    await expect(call('scan_devices', args)).resolves.toEqual([{ name: 'eth0' }])
    expect(messages).toEqual([{ cmd: 'scan_devices', args: { interface: 'eth0' } }])
  })

  it.each([
    ['a JSON string', new Error('"Command x not found"'), 'Command x not found'],
    ['raw text', new Error('not json'), 'not json'],
  ])('rejects with the value of %s', async (_, error, value) => {
    installBridge(() => Promise.reject(error))
    await expect(call('x')).rejects.toBe(value)
  })

  it('turns a synchronous refusal into a rejection, and rejects without a bridge', async () => {
    installBridge(() => {
      throw new Error('"refused"')
    })
    await expect(call('x')).rejects.toBe('refused')
    delete window.webkit
    await expect(call('x')).rejects.toBeTruthy()
  })

  it('builds each command message from plain strings', async () => {
    const messages = installBridge(() => Promise.resolve('Set successful'))
    const edited = reactive({ iface: 'eth0', mac: 'aa', name: '', ip: '1', netmask: '2', gateway: '3' })
    await commands.setNameAndIpConfiguration(edited)
    await commands.getInterfaces()
    expect(messages).toEqual([
      {
        cmd: 'set_name_and_ip_configuration',
        args: { interface: 'eth0', mac: 'aa', name: '', ip: '1', netmask: '2', gateway: '3' },
      },
      { cmd: 'get_interfaces', args: {} },
    ])
  })
})

describe('appWindow', () => {
  it.each([
    [true, ['window.is_maximized', 'window.unmaximize']],
    [false, ['window.is_maximized', 'window.maximize']],
  ])('maximize control when maximized is %s', async (maximized, expected) => {
    const messages = installBridge(({ cmd }) => Promise.resolve(cmd === 'window.is_maximized' ? maximized : null))
    await appWindow.toggleFromControl()
    expect(messages.map((message) => message.cmd)).toEqual(expected)
    expect(messages.every((message) => JSON.stringify(message.args) === '{}')).toBe(true)
  })

  it('does not report failed window requests', async () => {
    installBridge(() => Promise.reject(new Error('"Command window.minimize not found"')))
    const onError = vi.fn()
    await appWindow.minimize().catch(onError)
    await appWindow.toggleFromControl().catch(onError)
    expect(onError).not.toHaveBeenCalled()
  })
})

describe('saveFile', () => {
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  it('clicks a download link to a Blob of the bytes, leaves no link and frees the Blob later', async () => {
    vi.useFakeTimers()
    const blobs = new Map()
    window.URL.createObjectURL = vi.fn((blob) => {
      blobs.set('blob:app://localhost/1', blob)
      return 'blob:app://localhost/1'
    })
    window.URL.revokeObjectURL = vi.fn()
    const clicks = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function () {
      clicks.push({ href: this.href, download: this.download, attached: this.isConnected })
    })

    saveFile('list.csv', '\ufeffa,b\r\n', 'text/csv;charset=utf-8')

    expect(clicks).toEqual([{ href: 'blob:app://localhost/1', download: 'list.csv', attached: true }])
    expect(document.querySelectorAll('a')).toHaveLength(0)
    const blob = blobs.get('blob:app://localhost/1')
    expect(blob.type).toBe('text/csv;charset=utf-8')
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([0xef, 0xbb, 0xbf, 97, 44, 98, 13, 10])
    expect(window.URL.revokeObjectURL).not.toHaveBeenCalled()
    vi.runAllTimers()
    expect(window.URL.revokeObjectURL).toHaveBeenCalledWith('blob:app://localhost/1')
  })
})

describe('onSaveFailed', () => {
  it('passes name and reason on as text until it is stopped', () => {
    const seen = []
    const stop = onSaveFailed((failure) => seen.push(failure))
    const send = (detail) => window.dispatchEvent(new CustomEvent(SAVE_FAILED_EVENT, { detail }))
    send({ name: 'a.csv', reason: 'Read-only file system' })
    send({ name: '<b>x</b>', reason: 5 })
    send(null)
    stop()
    send({ name: 'late.csv', reason: 'x' })
    expect(seen).toEqual([
      { name: 'a.csv', reason: 'Read-only file system' },
      { name: '<b>x</b>', reason: '5' },
      { name: '', reason: '' },
    ])
  })
})

describe('watchDevices', () => {
  const push = (detail) => window.dispatchEvent(new CustomEvent(WATCH_EVENT, { detail }))

  it('hands on the events of its own watch, also those that overtook the answer, until its end', async () => {
    const messages = installBridge((message) => {
      if (message.cmd === 'stop_watch') return Promise.resolve(null)
      // The first event arrives before the call's answer.
      push({ watch: 2, event: { event: 'appeared', n: 1 } })
      push({ watch: 1, event: { event: 'appeared', n: 'old watch' } })
      return Promise.resolve({ watch: 2 })
    })
    const seen = []
    const ends = []
    const watch = await watchDevices('eth0', { onEvent: (event) => seen.push(event.n), onEnd: (reason) => ends.push(reason) })
    push({ watch: 2, event: { event: 'changed', n: 2 } })
    push({ watch: 2, event: 'not an object' })
    await watch.stop()
    push({ watch: 2, end: null })
    push({ watch: 2, event: { event: 'appeared', n: 'after the end' } })
    expect(seen).toEqual([1, 2])
    expect(ends).toEqual([null])
    expect(messages).toEqual([
      { cmd: 'watch_devices', args: { interface: 'eth0' } },
      { cmd: 'stop_watch', args: {} },
    ])
  })

  it('tells of a failure as text, and throws the rejection of a watch that does not start', async () => {
    installBridge(() => Promise.resolve({ watch: 1 }))
    const ends = []
    await watchDevices('eth0', { onEvent: () => {}, onEnd: (reason) => ends.push(reason) })
    push({ watch: 1, end: 'Scan failed: quillora-dcp ended: killed by signal 9 (SIGKILL)' })
    expect(ends).toEqual(['Scan failed: quillora-dcp ended: killed by signal 9 (SIGKILL)'])

    installBridge(() => Promise.reject(new Error(JSON.stringify('A watch is already running'))))
    await expect(watchDevices('eth0', { onEvent: () => {}, onEnd: () => {} })).rejects.toBe('A watch is already running')
  })
})
