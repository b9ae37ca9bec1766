import { describe, expect, it } from 'vitest'
import { mountWidget } from './helpers.js'
import DeviceTable from '../../src/components/DeviceTable.vue'
import { duplicateText, findDuplicates, otherHolders } from '../../src/composables/duplicates.js'

const device = (mac, nameofstation, ip) => ({
  mac: `00:00:00:00:00:${mac}`,
  nameofstation,
  ip,
  netmask: '255.255.255.0',
  gateway: '0.0.0.0',
  family: 'F',
})

const devices = [
  device('01', 'plc-a', '10.0.0.1'),
  device('02', 'plc-a', '10.0.0.2'),
  device('03', 'plc-b', '10.0.0.1'),
  device('04', '', '0.0.0.0'), // fresh devices share nothing
  device('05', '', '0.0.0.0'),
  device('06', 'plc-c', '10.0.0.6'),
  device('06', 'plc-c', '10.0.0.6'), // one device listed twice is not a duplicate
  device('07', 'PLC-A', '10.0.0.10'), // names compare exactly
  device('08', 'plc-a', ''),
]

describe('findDuplicates and otherHolders', () => {
  const duplicates = findDuplicates(devices)
  it.each([
    [0, 'nameofstation', ['00:00:00:00:00:02', '00:00:00:00:00:08']],
    [1, 'nameofstation', ['00:00:00:00:00:01', '00:00:00:00:00:08']],
    [0, 'ip', ['00:00:00:00:00:03']],
    [2, 'ip', ['00:00:00:00:00:01']],
    [1, 'ip', []],
    [3, 'nameofstation', []],
    [3, 'ip', []],
    [5, 'nameofstation', []],
    [7, 'nameofstation', []],
    [8, 'ip', []],
  ])('device %i, %s', (index, field, macs) => {
    expect(otherHolders(duplicates, devices[index], field)).toEqual(macs)
  })

  it('names every other holder in the tooltip text', () => {
    expect(duplicateText('nameofstation', ['a', 'b'])).toBe('Name also used by a, b')
    expect(duplicateText('ip', ['c'])).toBe('IP address also used by c')
  })
})

describe('DeviceTable duplicate markers', () => {
  it('marks the name and IP cells without changing their text', () => {
    const shown = devices.slice(0, 3)
    const wrapper = mountWidget(DeviceTable, {
      props: { devices: shown, duplicates: findDuplicates(devices) },
    })
    const rows = wrapper.findAll('.device-row')
    const cells = (row) => row.findAll('td').map((cell) => cell.text())
    expect(cells(rows[0]).slice(0, 6)).toEqual(Object.values(shown[0]))
    const markers = (row) => row.findAll('.duplicate-marker').map((m) => m.attributes('title'))
    expect(markers(rows[0])).toEqual([
      'Name also used by 00:00:00:00:00:02, 00:00:00:00:00:08',
      'IP address also used by 00:00:00:00:00:03',
    ])
    expect(markers(rows[1])).toEqual(['Name also used by 00:00:00:00:00:01, 00:00:00:00:00:08'])
    expect(rows[2].find('.duplicate-marker').attributes('aria-label')).toBe(
      'IP address also used by 00:00:00:00:00:01',
    )
    wrapper.unmount()
  })

  it('shows no marker without duplicates', () => {
    const wrapper = mountWidget(DeviceTable, { props: { devices } })
    expect(wrapper.findAll('.duplicate-marker')).toHaveLength(0)
    wrapper.unmount()
  })
})
