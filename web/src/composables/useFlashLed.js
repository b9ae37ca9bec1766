// Flashing a device's LED to find it on the rail: one request per press, the outcome kept per
// device and shown beside its button until the next press.
import { reactive } from 'vue'
import { commands } from '../bridge.js'
import { FLASH_FAILED, flashOutcome } from '../verdicts.js'

// `iface()` gives the interface at the moment of the press; `slots` (callSlots.js), when given,
// are the places for calls in flight the flash waits for.
export function useFlashLed(iface, flash = commands.flashLed, slots = null) {
  // MAC address → { busy, text }
  const states = reactive(new Map())

  async function flashLed(mac) {
    if (states.get(mac)?.busy) return
    states.set(mac, { busy: true, text: '' })
    let text
    try {
      const call = () => flash({ iface: iface(), mac })
      text = flashOutcome(await (slots ? slots.run(call) : call()))
    } catch {
      text = FLASH_FAILED
    }
    states.set(mac, { busy: false, text })
  }

  return { states, flashLed }
}
