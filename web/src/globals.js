// Every icon component and shared widget is registered under its file's base name.
const icons = import.meta.glob('./assets/icons/*.vue', { eager: true })
const widgets = import.meta.glob('./components/globals/*.vue', { eager: true })

const baseName = (path) => path.replace(/^.*\//, '').replace(/\.vue$/, '')

export function registerGlobals(app) {
  for (const [path, module] of Object.entries({ ...icons, ...widgets })) {
    app.component(baseName(path), module.default)
  }
  return app
}
