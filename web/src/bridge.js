// The only module that talks to the native side. Every command and every window
// operation goes through `call`; tests replace window.webkit with a fake.

function nativeHandler() {
  return globalThis.window?.webkit?.messageHandlers?.bridge ?? null
}

// The native side answers a rejection with an Error whose message is the JSON text
// of the rejection value; turn it back into that value.
export function rejectionValue(error) {
  const text = error && typeof error === 'object' && 'message' in error ? error.message : error
  if (typeof text !== 'string') return text
  try {
    return JSON.parse(text)
  } catch {
    return text
  }
}

// postMessage uses the structured-clone rules, which refuse Vue's reactive proxies:
// the message is rebuilt from plain JSON every time.
function plain(value) {
  return value === undefined ? {} : JSON.parse(JSON.stringify(value))
}

export async function call(cmd, args = {}) {
  const handler = nativeHandler()
  if (!handler) throw 'Command bridge not available'
  try {
    return await handler.postMessage({ cmd: String(cmd), args: plain(args) })
  } catch (error) {
    throw rejectionValue(error)
  }
}

export const commands = {
  getInterfaces: () => call('get_interfaces'),
  scanDevices: (iface) => call('scan_devices', { interface: String(iface) }),
  setNameAndIpConfiguration: ({ iface, mac, name, ip, netmask, gateway }) =>
    call('set_name_and_ip_configuration', {
      interface: String(iface),
      mac: String(mac),
      name: String(name),
      ip: String(ip),
      netmask: String(netmask),
      gateway: String(gateway),
    }),
  getDeviceDetails: ({ iface, mac }) =>
    call('get_device_details', { interface: String(iface), mac: String(mac) }),
  flashLed: ({ iface, mac }) => call('flash_led', { interface: String(iface), mac: String(mac) }),
  resetToFactory: ({ iface, mac }) =>
    call('reset_to_factory', { interface: String(iface), mac: String(mac) }),
  readIdentification: ({ iface, ip }) =>
    call('read_identification', { interface: String(iface), ip: String(ip) }),
  readTopology: ({ iface, ip }) => call('read_topology', { interface: String(iface), ip: String(ip) }),
}

// Window operations of the current window. A failed request is not reported.
function windowCall(name) {
  return call(`window.${name}`, {}).catch(() => undefined)
}

export const appWindow = {
  minimize: () => windowCall('minimize'),
  isMaximized: () => windowCall('is_maximized').then((value) => value === true),
  maximize: () => windowCall('maximize'),
  unmaximize: () => windowCall('unmaximize'),
  close: () => windowCall('close'),
  startDragging: () => windowCall('start_dragging'),
  toggleMaximize: () => windowCall('toggle_maximize'),
  async toggleFromControl() {
    if (await appWindow.isMaximized()) await appWindow.unmaximize()
    else await appWindow.maximize()
  },
}

const BLOB_LIFETIME_MS = 60000

// Hands a file to the desktop the web's standard way, as a download of a Blob: the shell turns
// it into its save dialog and writes the file where the user chose.
export function saveFile(name, content, type) {
  const url = window.URL.createObjectURL(new Blob([content], { type }))
  const link = document.createElement('a')
  link.href = url
  link.download = name
  link.hidden = true
  document.body.append(link)
  link.click()
  link.remove()
  // The download resolves the URL only after this click has returned: give it time to start.
  setTimeout(() => window.URL.revokeObjectURL(url), BLOB_LIFETIME_MS)
}

// The shell dispatches this event when a file the user chose could not be written.
export const SAVE_FAILED_EVENT = 'qlr-save-failed'

// Calls `listener` with { name, reason } (both plain text) for each failed save; gives back
// the function that stops listening.
export function onSaveFailed(listener) {
  const handle = (event) => {
    const detail = event.detail ?? {}
    listener({ name: String(detail.name ?? ''), reason: String(detail.reason ?? '') })
  }
  window.addEventListener(SAVE_FAILED_EVENT, handle)
  return () => window.removeEventListener(SAVE_FAILED_EVENT, handle)
}

// The shell dispatches this event for each message of the running watch of the link:
// {watch, event} for an event, {watch, end} when it ended (end: null when stopped, else why).
export const WATCH_EVENT = 'qlr-watch'

// Watches the link on `iface` until stopped: `onEvent(event)` for each event of this watch
// ({event, time, device, before?}), then `onEnd(reason)` once (null when it was stopped, else
// the failure text). Gives back { stop }; throws the rejection when the watch does not start.
export async function watchDevices(iface, { onEvent, onEnd }) {
  let number = null
  const early = []
  const deliver = (detail) => {
    if (detail.watch !== number) return
    if ('end' in detail) {
      window.removeEventListener(WATCH_EVENT, handle)
      onEnd(detail.end == null ? null : String(detail.end))
    } else if (detail.event && typeof detail.event === 'object') {
      onEvent(detail.event)
    }
  }
  // Listening before the call: a message that overtakes its answer is held until then.
  const handle = (message) => {
    const detail = message.detail ?? {}
    if (number === null) early.push(detail)
    else deliver(detail)
  }
  window.addEventListener(WATCH_EVENT, handle)
  try {
    const started = await call('watch_devices', { interface: String(iface) })
    number = started?.watch ?? null
  } catch (error) {
    window.removeEventListener(WATCH_EVENT, handle)
    throw error
  }
  early.splice(0).forEach(deliver)
  return { stop: () => call('stop_watch', {}).catch(() => undefined) }
}
