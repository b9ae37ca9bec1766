import 'normalize.css'
import './assets/main.css'
import { createApp } from 'vue'
import App from './App.vue'
import { registerGlobals } from './globals.js'

registerGlobals(createApp(App)).mount('#app')
