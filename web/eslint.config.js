import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Imports run one way: app/ may use anything; each feature folder uses only shared/, service/,
// shell/ and itself; shared/, service/ and shell/ never reach up into a feature or the app.
const FEATURES = ['signin', 'dashboard', 'guide', 'live'];
const upInto = (folders) => new RegExp(`^(\\.\\./)+(${folders.join('|')})(/|$)`).source;
const onlyDownwards = (files, forbidden, message) => ({
  files,
  rules: {
    'no-restricted-imports': ['error', { patterns: [{ regex: upInto(forbidden), message }] }],
  },
});
const layers = [
  ...FEATURES.map((feature) =>
    onlyDownwards(
      [`${feature}/**/*.{ts,tsx}`],
      ['app', ...FEATURES.filter((other) => other !== feature)],
      'A feature uses only shared/, service/, shell/ and its own folder; put what both need in shared/.',
    ),
  ),
  onlyDownwards(
    ['shared/**/*.{ts,tsx}', 'service/**/*.{ts,tsx}'],
    ['app', ...FEATURES],
    'shared/ and service/ are used by the features and never use them.',
  ),
  onlyDownwards(
    ['shell/**/*.{ts,tsx}'],
    ['app', 'shared', 'service', ...FEATURES],
    'shell/ is the bridge to the desktop app and uses nothing of the front end.',
  ),
];

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'test-results'] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ['**/*.{ts,tsx}'],
    languageOptions: { ecmaVersion: 2022, globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
    },
  },
  ...layers,
  {
    files: ['public/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: { ...globals.browser, ...globals.serviceworker },
    },
  },
);
