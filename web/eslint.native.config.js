// The scripts outside the front end: the page bridge the desktop shell injects (plain browser
// script) and the build's Node scripts. Run from the repository's root (`npm run lint` does).
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    files: ['shell/bridge/*.js'],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: globals.browser },
  },
  {
    files: ['scripts/*.mjs', 'scripts/guide-media/*.mjs'],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.node },
  },
];
