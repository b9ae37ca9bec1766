import { describe, expect, it } from 'vitest'
import {
  deviceExportFile,
  devicesCsv,
  devicesJson,
  exportFileName,
} from '../../src/composables/deviceExport.js'
import { searchDevices } from '../../src/composables/deviceSearch.js'
import { useDeviceTable } from '../../src/composables/useDeviceTable.js'

const BOM = '\ufeff'
const HEADER = 'MAC address,Name,IP address,Netmask,Gateway,Device family\r\n'
const device = (nameofstation, extra = {}) => ({
  mac: '02:00:00:00:00:01',
  nameofstation,
  ip: '10.0.0.1',
  netmask: '255.255.255.0',
  gateway: '10.0.0.254',
  family: 'IO',
  ...extra,
})
// The CSV line of a device whose name is written as `field`.
const line = (field) => `02:00:00:00:00:01,${field},10.0.0.1,255.255.255.0,10.0.0.254,IO\r\n`

describe('devicesCsv: a name as the device sent it, and its exact CSV field', () => {
  it.each([
    ['plain', 'plc-1', 'plc-1'],
    ['empty', '', ''],
    ['quotes doubled', 'say "hi"', '"say ""hi"""'],
    ['comma', 'a,b', '"a,b"'],
    ['line feed inside', 'a\nb', '"a\nb"'],
    ['CR LF inside', 'a\r\nb', '"a\r\nb"'],
    ['non-ASCII kept as is', 'Förderband-Ω-東京', 'Förderband-Ω-東京'],
    ['leading space', ' x', '" x"'],
    ['equals', '=HYPERLINK("http://x","y")', '"\'=HYPERLINK(""http://x"",""y"")"'],
    ['plus', '+1+2', '"\'+1+2"'],
    ['minus', '-1+2', '"\'-1+2"'],
    ['at', '@SUM(A1)', '"\'@SUM(A1)"'],
    ['tab', '\t=1', '"\'\t=1"'],
    ['carriage return', '\r=1', '"\'\r=1"'],
    ['formula over two lines', '=1+2\nx', '"\'=1+2\nx"'],
    ['CR LF first', '\r\n=1', '"\'\r\n=1"'],
    ['formula character not first', 'a=1', 'a=1'],
    ['quote first stays', "'=1", "'=1"],
  ])('%s', (_, name, field) => {
    expect(devicesCsv([device(name)])).toBe(BOM + HEADER + line(field))
  })

  it('guards every column, the family and addresses included', () => {
    const hostile = { mac: '=m', nameofstation: '+n', ip: '-i', netmask: '@k', gateway: '\tg', family: '\rf' }
    expect(devicesCsv([hostile])).toBe(
      BOM + HEADER + `"'=m","'+n","'-i","'@k","'\tg","'\rf"\r\n`,
    )
  })

  it('writes the header alone for no devices, and missing fields as empty ones', () => {
    expect(devicesCsv([])).toBe(BOM + HEADER)
    expect(devicesCsv([{ mac: 'm', nameofstation: null }])).toBe(BOM + HEADER + 'm,,,,,\r\n')
  })

  it('encodes as UTF-8 with the byte-order mark EF BB BF first', async () => {
    const file = deviceExportFile([device('Ä')], 'csv', 'eth0', new Date(2026, 0, 2, 3, 4, 5))
    const bytes = new Uint8Array(await new Blob([file.content], { type: file.type }).arrayBuffer())
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf])
    expect(new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes)).toBe(file.content)
    expect(Buffer.from(bytes).includes(Buffer.from([0xc3, 0x84]))).toBe(true)
  })
})

describe('devicesJson', () => {
  it('gives the six-field records in the scan order of their keys, indented, and nothing else', () => {
    const extra = { ...device('a"b\n</script>'), extra: 'dropped', family: 'Ω' }
    expect(devicesJson([extra, device('')])).toBe(
      [
        '[',
        '  {',
        '    "mac": "02:00:00:00:00:01",',
        '    "nameofstation": "a\\"b\\n</script>",',
        '    "ip": "10.0.0.1",',
        '    "netmask": "255.255.255.0",',
        '    "gateway": "10.0.0.254",',
        '    "family": "Ω"',
        '  },',
        '  {',
        '    "mac": "02:00:00:00:00:01",',
        '    "nameofstation": "",',
        '    "ip": "10.0.0.1",',
        '    "netmask": "255.255.255.0",',
        '    "gateway": "10.0.0.254",',
        '    "family": "IO"',
        '  }',
        ']',
        '',
      ].join('\n'),
    )
    expect(devicesJson([])).toBe('[]\n')
  })
})

describe('exportFileName', () => {
  const date = new Date(2026, 11, 6, 7, 8, 9)
  it.each([
    ['eth0', 'csv', 'profinet-devices-eth0-20261206-070809.csv'],
    ['enp0s31f6.100', 'json', 'profinet-devices-enp0s31f6.100-20261206-070809.json'],
    ['../a b/ü', 'csv', 'profinet-devices-.._a_b__-20261206-070809.csv'],
    ['', 'csv', 'profinet-devices-interface-20261206-070809.csv'],
  ])('%j', (iface, extension, name) => {
    expect(exportFileName(iface, extension, date)).toBe(name)
  })
})

describe('the exported rows are the ones the table lists', () => {
  const scan = [
    device('b-io', { family: 'IO' }),
    device('drive-2', { family: 'Drive' }),
    device('a-io', { family: 'IO' }),
    device('c-io', { family: 'IO' }),
    device('other', { family: 'IO' }),
  ]
  const names = (csv) =>
    csv
      .slice(BOM.length)
      .split('\r\n')
      .slice(1, -1)
      .map((row) => row.split(',')[1])

  it('after the search, the family filter and the sort, over every page', () => {
    const table = useDeviceTable(() => searchDevices(scan, '-'))
    table.applyFilter('family', ['IO'])
    table.pressSort('nameofstation')
    table.pressSort('nameofstation')
    table.setPageSize(1)
    expect(table.pageRows.value).toHaveLength(1)
    expect(names(devicesCsv(table.visible.value))).toEqual(['c-io', 'b-io', 'a-io'])
    expect(JSON.parse(devicesJson(table.visible.value)).map((d) => d.nameofstation)).toEqual([
      'c-io',
      'b-io',
      'a-io',
    ])
  })
})
