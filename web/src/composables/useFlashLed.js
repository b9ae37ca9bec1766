// Flashing a device's LED to find it on the rail: one request per press, the outcome kept per
// device and shown beside its button until the next press.
import { reactive } from 'vue'
import { commands } from '../bridge.js'

const FLASH_SUCCESS = 'Code 00: Set successful'

export function flashOutcome(verdict) {
  return verdict === FLASH_SUCCESS ? 'The LED is flashing' : String(verdict)
}

// `iface()` gives the interface at the moment of the press.
export function useFlashLed(iface, flash = commands.flashLed) {
  // MAC address → { busy, text }
  const states = reactive(new Map())

  async function flashLed(mac) {
    if (states.get(mac)?.busy) return
    states.set(mac, { busy: true, text: '' })
    let text
    try {
      text = flashOutcome(await flash({ iface: iface(), mac }))
    } catch {
      text = 'Flash LED failed'
    }
    states.set(mac, { busy: false, text })
  }

  return { states, flashLed }
}
