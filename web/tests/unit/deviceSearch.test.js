import { describe, expect, it } from 'vitest'
import { searchDevices } from '../../src/composables/deviceSearch.js'

const devices = [
  { mac: '00:1b:1b:ab:cd:ef', nameofstation: 'plc-1', ip: '192.168.0.5', netmask: '255.255.255.0', gateway: '192.168.0.1', family: 'S7-1500' },
  { mac: '00:1B:1B:00:00:02', nameofstation: 'IO Device', ip: '10.0.0.2', netmask: '255.0.0.0', gateway: '10.0.0.1', family: 'ET 200SP' },
  { mac: '00:1b:1b:00:00:03', nameofstation: '', ip: '172.16.0.3', netmask: '255.255.0.0', gateway: '192.168.9.9', family: 'et 200sp' },
]

describe('searchDevices', () => {
  it.each([
    ['', [0, 1, 2]],
    ['192.168', [0, 2]], // ip in one, gateway in the other
    ['AB:CD', [0]], // upper-case text, lower-case MAC
    ['00:1b:1b:00', [1, 2]], // lower-case text, upper-case MAC
    ['et 200', [1, 2]],
    ['io device', [1]],
    [' 200', [1, 2]], // a space is an ordinary character
    ['200 ', []], // no trimming
    ['255.0.0', [1, 2]],
    ['plc-1 ', []],
    ['*', []], // no wildcard
  ])('%j', (text, expected) => {
    expect(searchDevices(devices, text)).toEqual(expected.map((i) => devices[i]))
  })
})
