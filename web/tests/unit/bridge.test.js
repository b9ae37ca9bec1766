import { afterEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { appWindow, call, commands, rejectionValue } from '../../src/bridge.js'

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
