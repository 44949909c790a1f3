import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import '../shared/fonts.css';
import '../shared/theme.css';
import '../shared/widgets.css';
import { platform } from '../shared/platform';
import { followThemeChanges } from '../shared/theme';
import { App } from './App';

followThemeChanges();
platform().startWindow();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
