import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

// The font package names its files OpenSans_400Regular.ttf and OpenSans_600SemiBold.ttf;
// the shipped content names them OpenSans-Regular and OpenSans-SemiBold.
const fontNames = {
  OpenSans_400Regular: 'OpenSans-Regular',
  OpenSans_600SemiBold: 'OpenSans-SemiBold',
}

export default defineConfig({
  base: '/',
  plugins: [vue()],
  // The desktop shell loads its development content from this port.
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // The content table holds the page, its script and style sheet, the two fonts and the
    // logo; the small images (pencil, window controls) travel inside the script.
    // The layout engine (elkjs) is one 1.6 MB script, loaded only with the topology view: in its
    // worker, or as the page's fallback chunk.
    chunkSizeWarningLimit: 1700,
    assetsInlineLimit: (file) => /\.svg$/.test(file) && !/quillora-scanner-logo/.test(file),
    rollupOptions: {
      output: {
        assetFileNames(asset) {
          const file = (asset.names && asset.names[0]) || asset.name || ''
          const base = file.replace(/^.*\//, '').replace(/\.[^.]+$/, '')
          if (fontNames[base]) return `assets/${fontNames[base]}-[hash][extname]`
          return 'assets/[name]-[hash][extname]'
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.js'],
  },
})
