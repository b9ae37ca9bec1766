// The simulated devices on the far end of the link, in the order their Identify answers arrive
// (each answers after (last two MAC bytes mod 128) × 10 ms), and the row the table shows for each.

const hex = (text) => Buffer.from(text, 'utf8').toString('hex')
const subnet = { netmask: '255.255.255.0', gateway: '10.9.0.1' }

function device(mac, name, ip, family, extra = {}) {
  return { mac, name, ip, ...subnet, family, ...extra }
}

// Each entry: `sim`, the device as the simulator takes it; `row`, the six texts of its row.
export const devices = [
  device('02:00:00:00:00:02', 'plc-line1', '10.9.0.21', 'Quillora IO'),
  device('02:00:00:00:00:07', 'plc-line2', '10.9.0.22', 'Quillora IO'),
  {
    // Texts padded the way some device stacks send them: NULs after the two BlockInfo bytes,
    // white space (a tab, a no-break space) around the text.
    sim: {
      mac: '02:00:00:00:00:0c',
      name_hex: '0000' + hex('  plc-pad\t '),
      family_hex: hex('\u00a0Quillora Drive  '),
      ip: '10.9.0.23',
      ...subnet,
    },
    row: device('02:00:00:00:00:0c', 'plc-pad', '10.9.0.23', 'Quillora Drive'),
  },
  device('02:00:00:00:00:11', 'drive-a1', '10.9.0.24', 'Quillora Drive'),
  device('02:00:00:00:00:16', 'drive-b2', '10.9.0.25', 'Quillora Drive'),
  device('02:00:00:00:00:1b', 'io-7', '10.9.0.26', 'Quillora IO'),
  {
    sim: { mac: '02:00:00:00:00:20', family: 'Quillora IO' },
    row: { mac: '02:00:00:00:00:20', name: '', ip: '0.0.0.0', netmask: '0.0.0.0', gateway: '0.0.0.0', family: 'Quillora IO' },
  },
  device('02:00:00:00:00:25', 'valve-island', '10.9.0.28', 'Quillora Valve'),
  device('02:00:00:00:00:2a', 'plc-refuse', '10.9.0.29', 'Quillora IO', { behaviour: { set_error: 6 } }),
  device('02:00:00:00:00:2f', 'plc-silent', '10.9.0.30', 'Quillora IO', { behaviour: { silent_set: true } }),
  device('02:00:00:00:00:34', 'sensor-hub', '10.9.0.31', 'Quillora Sensor'),
  device('02:00:00:00:00:39', 'hmi-panel', '10.9.0.32', 'Quillora IO'),
].map((entry) => ('sim' in entry ? entry : { sim: entry, row: entry }))

// A row as the table shows it: MAC address, name, IP address, netmask, gateway, family.
export const cells = ({ mac, name, ip, netmask, gateway, family }) => [mac, name, ip, netmask, gateway, family]

export const byName = (name) => devices.find((entry) => entry.row.name === name)
