import { describe, expect, it } from 'vitest'
import { replaceDeviceFields } from '../../src/composables/deviceList.js'

const device = (mac, nameofstation) => ({ mac, nameofstation, ip: '10.0.0.1', netmask: '255.0.0.0', gateway: '0.0.0.0', family: 'IO' })

describe('replaceDeviceFields', () => {
  it('replaces the given fields of the first record with each MAC in a new list; others keep their records', () => {
    const list = [device('a', 'one'), device('b', 'two'), device('a', 'again')]
    const next = replaceDeviceFields(list, [
      { mac: 'a', fields: { nameofstation: 'new', ip: '10.0.0.9' } },
      { mac: 'x', fields: { nameofstation: 'absent' } },
    ])
    expect(next).not.toBe(list)
    expect(next[0]).toEqual({ ...device('a', 'new'), ip: '10.0.0.9' })
    expect(next[1]).toBe(list[1])
    expect(next[2]).toBe(list[2])
    expect(list[0].nameofstation).toBe('one')
  })
  it('a list with none of the MAC addresses is given back as it is', () => {
    const list = [device('a', 'one')]
    expect(replaceDeviceFields(list, [{ mac: 'z', fields: { ip: '1.1.1.1' } }])).toBe(list)
  })
})
