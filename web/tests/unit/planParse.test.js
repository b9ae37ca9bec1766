import { describe, expect, it } from 'vitest'
import { checkPlan } from '../../src/plan/checkPlan.js'
import { MAX_PLAN_BYTES, MAX_PLAN_ROWS, parsePlan, readPlanFile } from '../../src/plan/parsePlan.js'

const BOM = '\uFEFF'
const EXPORT_HEADER = 'MAC address,Name,IP address,Netmask,Gateway,Device family'
const fields = (rows) => rows.map(({ line, mac, name, ip, netmask, gateway }) => [line, mac, name, ip, netmask, gateway])

describe('parsePlan: files that are plans', () => {
  it.each([
    [
      'the export dialect: BOM, CRLF, a family column that is not read',
      `${BOM}${EXPORT_HEADER}\r\n00:1b:1b:00:00:01,plc-1,10.0.0.1,255.255.255.0,10.0.0.254,S7\r\n`,
      [[2, '00:1b:1b:00:00:01', 'plc-1', '10.0.0.1', '255.255.255.0', '10.0.0.254']],
    ],
    [
      'semicolons, no BOM, LF, header names in any case and order, no MAC column',
      'gateway;NAME;ip ADDRESS;Netmask\n0.0.0.0;plc-2;10.0.0.2;255.0.0.0\n',
      [[2, '', 'plc-2', '10.0.0.2', '255.0.0.0', '0.0.0.0']],
    ],
    [
      'quoted fields: separators, doubled quotes and a line break inside; lines counted through them',
      'Name,IP address,Netmask,Gateway,Note\n"plc-3",10.0.0.3,255.0.0.0,0.0.0.0,"a, ""b""\nc"\nplc-4,10.0.0.4,255.0.0.0,0.0.0.0,x\n',
      [
        [2, '', 'plc-3', '10.0.0.3', '255.0.0.0', '0.0.0.0'],
        [4, '', 'plc-4', '10.0.0.4', '255.0.0.0', '0.0.0.0'],
      ],
    ],
    [
      'empty lines and lines of separators only are passed over; no final line break',
      'Name;IP address;Netmask;Gateway\r\n\r\n;;;\r\nplc-5;10.0.0.5;255.0.0.0;0.0.0.0',
      [[4, '', 'plc-5', '10.0.0.5', '255.0.0.0', '0.0.0.0']],
    ],
    [
      'mixed line ends: CRLF, LF and CR',
      'Name,IP address,Netmask,Gateway\r\nplc-a,10.0.0.1,255.0.0.0,0.0.0.0\nplc-b,10.0.0.2,255.0.0.0,0.0.0.0\rplc-c,10.0.0.3,255.0.0.0,0.0.0.0\r\n',
      [
        [2, '', 'plc-a', '10.0.0.1', '255.0.0.0', '0.0.0.0'],
        [3, '', 'plc-b', '10.0.0.2', '255.0.0.0', '0.0.0.0'],
        [4, '', 'plc-c', '10.0.0.3', '255.0.0.0', '0.0.0.0'],
      ],
    ],
    [
      'a semicolon file whose fields hold commas',
      'Name;IP address;Netmask;Gateway;Comment\nplc-6;10.0.0.6;255.0.0.0;0.0.0.0;rack 1, slot 2\n',
      [[2, '', 'plc-6', '10.0.0.6', '255.0.0.0', '0.0.0.0']],
    ],
    [
      'cells are kept exactly as written (checked later)',
      'Name,IP address,Netmask,Gateway\n  plc-7 , 10.0.0.7,255.0.0.0,0.0.0.0\n',
      [[2, '', '  plc-7 ', ' 10.0.0.7', '255.0.0.0', '0.0.0.0']],
    ],
    [
      'the JSON export: six-field records, with a BOM',
      `${BOM}[\n  {"mac": "00:1b:1b:00:00:02", "nameofstation": "io-1", "ip": "10.0.0.8", "netmask": "255.0.0.0", "gateway": "0.0.0.0", "family": "ET"}\n]`,
      [[1, '00:1b:1b:00:00:02', 'io-1', '10.0.0.8', '255.0.0.0', '0.0.0.0']],
    ],
  ])('%s', (_, text, expected) => {
    const result = parsePlan(text)
    expect(result.error).toBeUndefined()
    expect(fields(result.rows)).toEqual(expected)
  })
})

describe('parsePlan: files that are not plans get one message naming where and why', () => {
  it.each([
    ['an empty file', '', 'The file is empty'],
    ['a BOM and white space only', `${BOM} \r\n`, 'The file is empty'],
    ['a missing column', 'Name,IP address,Netmask\nplc,10.0.0.1,255.0.0.0\n', 'Line 1: the header row has no column "Gateway"'],
    ['no header row at all', 'plc-1,10.0.0.1,255.0.0.0,0.0.0.0\n', 'Line 1: the header row has no column "Name", "IP address", "Netmask", "Gateway"'],
    ['a column named twice', 'Name,Name,IP address,Netmask,Gateway\n', 'Line 1: the column "Name" appears twice'],
    ['a header row alone', 'Name,IP address,Netmask,Gateway\r\n', 'Line 2: the file has no rows under its header row'],
    ['a row with too few fields', 'Name,IP address,Netmask,Gateway\nplc-1,10.0.0.1,255.0.0.0,0.0.0.0\nplc-2,10.0.0.2\n', 'Line 3: 2 fields where the header row has 4'],
    ['a row with too many fields, after a quoted line break', 'Name,IP address,Netmask,Gateway\n"plc\n1",10.0.0.1,255.0.0.0,0.0.0.0\nplc-2,1,2,3,4\n', 'Line 4: 5 fields where the header row has 4'],
    ['a quote that is never closed', 'Name,IP address,Netmask,Gateway\nplc-1,10.0.0.1,255.0.0.0,0.0.0.0\n"plc-2,10.0.0.2,255.0.0.0,0.0.0.0\n', 'Line 3: a quoted field is not closed'],
    ['a stray quote', 'Name,IP address,Netmask,Gateway\n"plc"-1,10.0.0.1,255.0.0.0,0.0.0.0\n', 'Line 2: a quote inside a field is not doubled'],
    ['broken JSON', '[{"mac": ', /^The file is not valid JSON: /],
    ['JSON that is not a list', '{"mac": "x"}', 'The JSON file is not a list of device records'],
    ['an empty JSON list', '[]', 'The JSON file holds no device records'],
    ['a JSON record that is not an object', '[1]', 'Record 1: not a device record'],
    ['a JSON record without a field', '[{"mac":"","nameofstation":"a","ip":"1.1.1.1","netmask":"0.0.0.0"}]', 'Record 1: the field "gateway" is missing or not a text'],
    ['a JSON field that is not a text', '[{"mac":"","nameofstation":7,"ip":"","netmask":"","gateway":""}]', 'Record 1: the field "nameofstation" is missing or not a text'],
  ])('%s', (_, text, message) => {
    const result = parsePlan(text)
    expect(result.rows).toBeUndefined()
    if (message instanceof RegExp) expect(result.error).toMatch(message)
    else expect(result.error).toBe(message)
  })
})

describe('readPlanFile', () => {
  it('refuses a file over 1 MiB without reading it', async () => {
    const file = { size: MAX_PLAN_BYTES + 1, arrayBuffer: () => Promise.reject(new Error('read')) }
    expect(await readPlanFile(file)).toEqual({ error: 'The file is larger than 1 MiB: it is not a plan' })
  })
  it('reads UTF-8 with its BOM and refuses bytes that are not UTF-8', async () => {
    const text = `${BOM}Name,IP address,Netmask,Gateway\nplc-ä,10.0.0.1,255.0.0.0,0.0.0.0\n`
    const good = new Blob([new TextEncoder().encode(text)])
    expect(fields((await readPlanFile(good)).rows)).toEqual([[2, '', 'plc-ä', '10.0.0.1', '255.0.0.0', '0.0.0.0']])
    const bad = new Blob([new Uint8Array([0x4e, 0x61, 0xff, 0x0a])])
    expect(await readPlanFile(bad)).toEqual({
      error: 'Line 1: the file is not UTF-8 text; it seems to be Windows-1252 ("ANSI"). Save it as "CSV UTF-8" and import it again',
    })
  })

  // As a spreadsheet program saves "CSV" and "Unicode text".
  const WINDOWS_1252 = 'Name;IP address;Netmask;Gateway\r\nplc-1;10.0.0.1;255.0.0.0;0.0.0.0\r\nPumpe S\xfcd;10.0.0.2;255.0.0.0;0.0.0.0\r\n'
  const latin1 = (text) => new Uint8Array([...text].map((c) => c.charCodeAt(0)))
  const utf16le = (text, bom) => {
    const units = [...(bom ? '\ufeff' : ''), ...text].map((c) => c.charCodeAt(0))
    return new Uint8Array(new Uint16Array(units).buffer)
  }
  it.each([
    ['Windows-1252 ("Süd" on line 3)', latin1(WINDOWS_1252),
      'Line 3: the file is not UTF-8 text; it seems to be Windows-1252 ("ANSI"). Save it as "CSV UTF-8" and import it again'],
    ['UTF-16 with its byte-order mark', utf16le(WINDOWS_1252, true),
      'The file is UTF-16 text ("Unicode text"), not UTF-8. Save it as "CSV UTF-8" and import it again'],
    ['UTF-16 without one', utf16le(WINDOWS_1252, false),
      'The file is UTF-16 text ("Unicode text"), not UTF-8. Save it as "CSV UTF-8" and import it again'],
  ])('%s: says what the file is and how to save it', async (_, bytes, error) => {
    expect(await readPlanFile(new Blob([bytes]))).toEqual({ error })
  })
})

describe('parsePlan: a plan holds at most 2,000 rows', () => {
  const csvRows = (count) =>
    ['Name;IP address;Netmask;Gateway', ...Array.from({ length: count }, (_, i) => `plc-${i};10.0.${i >> 8}.${i & 255};255.0.0.0;0.0.0.0`)]
  const jsonRecords = (count) =>
    JSON.stringify(Array.from({ length: count }, (_, i) => ({ mac: '', nameofstation: `plc-${i}`, ip: '10.0.0.1', netmask: '255.0.0.0', gateway: '0.0.0.0' })))
  it('2,000 rows are a plan; the 2,001st row is named', () => {
    expect(parsePlan(csvRows(MAX_PLAN_ROWS).join('\n')).rows).toHaveLength(2000)
    // An empty line before it counts as a line, not as a row.
    const text = [...csvRows(MAX_PLAN_ROWS), '', 'plc-x;10.9.9.9;255.0.0.0;0.0.0.0'].join('\n')
    expect(parsePlan(text)).toEqual({
      error: 'Line 2003: the plan has more than 2,000 rows, more than a line holds; split it into plans of at most 2,000 rows',
    })
    expect(parsePlan(jsonRecords(2000)).rows).toHaveLength(2000)
    expect(parsePlan(jsonRecords(2001)).error).toMatch(/^Record 2001: the plan has more than 2,000 rows/)
  })
})

describe('checkPlan: addresses are sent as written without blanks, in their usual form', () => {
  it('blanks around an address are dropped before it is sent', () => {
    const checked = checkPlan(parsePlan('Name;IP address;Netmask;Gateway\nplc; 192.168.001.010 ;255.255.255.0\t;0.0.0.0').rows)
    expect(checked.errorCount).toBe(0)
    expect(checked.rows[0].address).toEqual(['192.168.1.10', '255.255.255.0', '0.0.0.0'])
  })
})

// A text as plan messages quote it: isolated from the message around it.
const q = (text) => `"\u2068${text}\u2069"`

const plan = (...rows) => checkPlan(parsePlan(['MAC address;Name;IP address;Netmask;Gateway', ...rows].join('\n')).rows)

describe('checkPlan: the engine\'s rules, row by row', () => {
  it.each([
    ['a plain row', ';plc-1;10.0.0.1;255.255.255.0;10.0.0.254', 'plc-1', []],
    ['leading NULs and white space stripped, then lower case', ';\u0000\u0000\u00a0pLC-X.2\t;10.0.0.1;255.255.255.0;0.0.0.0', 'plc-x.2', []],
    ['leading zeros allowed', ';plc;192.168.001.010;255.255.255.000;0.0.0.0', 'plc', []],
    ['a capital first letter', ';Plc;10.0.0.1;255.0.0.0;0.0.0.0', null, [`Line 2: the name ${q('Plc')} is not a valid name of station (a lower-case letter first, then letters, digits, "-" and ".")`]],
    ['an underscore', ';plc_1;10.0.0.1;255.0.0.0;0.0.0.0', null, [/name "\u2068plc_1\u2069" is not a valid/]],
    ['a space before the NULs', '; \u0000plc;10.0.0.1;255.0.0.0;0.0.0.0', null, [/is not a valid name/]],
    ['an empty name', ';  ;10.0.0.1;255.0.0.0;0.0.0.0', null, ['Line 2: the name is empty']],
    ['an address with blanks around it, taken without them', ';plc; 10.0.0.1\u00a0;255.0.0.0 ;\t0.0.0.0', 'plc', []],
    ['an address with a blank inside', ';plc;10.0. 0.1;255.0.0.0;0.0.0.0', 'plc', [`Line 2: the IP address ${q('10.0. 0.1')} is not an IPv4 address`]],
    ['every bad address named', ';plc;256.1.1.1;1.2.3;1.2.3.4.5', 'plc', [/IP address "\u2068256.1.1.1\u2069"/, /netmask "\u20681.2.3\u2069"/, /gateway "\u20681.2.3.4.5\u2069"/]],
    ['a bad MAC address', 'zz:1b;plc;10.0.0.1;255.0.0.0;0.0.0.0', 'plc', [`Line 2: the MAC address ${q('zz:1b')} is not a MAC address`]],
    ['a hostile name is quoted short', `;=HYPERLINK("x")${'a'.repeat(100)};10.0.0.1;255.0.0.0;0.0.0.0`, null, [/^Line 2: the name "\u2068=HYPERLINK\("x"\)a{25}…\u2069" is not/]],
  ])('%s', (_, row, sendName, messages) => {
    const checked = plan(row)
    expect(checked.rows[0].sendName).toBe(sendName)
    expect(checked.messages.map((m) => m.text)).toEqual(messages.map((m) => (m instanceof RegExp ? expect.stringMatching(m) : m)))
    expect(checked.errorCount).toBe(messages.length)
  })

  it('MAC addresses in upper case or with hyphens match the scan\'s form', () => {
    expect(plan('00-1B-1B-AA-BB-0C;plc;10.0.0.1;255.0.0.0;0.0.0.0').rows[0].mac).toBe('00:1b:1b:aa:bb:0c')
  })
})

describe('checkPlan: the plan as a whole', () => {
  it('names, IP addresses (by value) and MAC addresses planned twice are errors naming the first line', () => {
    const checked = plan(
      '00:00:00:00:00:01;plc-a;10.0.0.1;255.0.0.0;0.0.0.0',
      '00:00:00:00:00:02;plc-A;10.0.0.2;255.0.0.0;0.0.0.0',
      '00:00:00:00:00:03;plc-c;010.000.000.001;255.0.0.0;0.0.0.0',
      '00:00:00:00:00:01;plc-d;10.0.0.4;255.0.0.0;0.0.0.0',
      ';plc-e;0.0.0.0;0.0.0.0;0.0.0.0',
      ';plc-f;0.0.0.0;0.0.0.0;0.0.0.0',
    )
    expect(checked.messages).toEqual([
      { level: 'error', line: 3, text: `Line 3: the name ${q('plc-a')} is also planned on line 2` },
      { level: 'error', line: 4, text: `Line 4: the IP address ${q('10.0.0.1')} is also planned on line 2` },
      { level: 'error', line: 5, text: `Line 5: the MAC address ${q('00:00:00:00:00:01')} is also planned on line 2` },
    ])
  })

  it('a gateway outside the row\'s subnet is a warning, not an error; 0.0.0.0 means none', () => {
    const checked = plan(
      ';plc-a;10.0.1.5;255.255.255.0;10.0.2.1',
      ';plc-b;10.0.1.6;255.255.0.0;10.0.2.1',
      ';plc-c;10.0.1.7;255.255.255.0;0.0.0.0',
      ';plc-d;200.0.0.1;255.255.255.252;200.0.0.2',
      ';plc-e;200.0.0.5;255.255.255.252;200.0.0.9',
    )
    expect(checked.errorCount).toBe(0)
    expect(checked.messages).toEqual([
      { level: 'warning', line: 2, text: 'Line 2: the gateway 10.0.2.1 is outside the subnet of 10.0.1.5/255.255.255.0' },
      { level: 'warning', line: 6, text: 'Line 6: the gateway 200.0.0.9 is outside the subnet of 200.0.0.5/255.255.255.252' },
    ])
  })
})
