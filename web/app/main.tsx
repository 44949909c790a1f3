import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import '../shared/fonts.css';
import '../shared/theme.css';
import '../shared/widgets.css';
import { installLinkHandling } from '../shared/linkHandling';
import { followThemeChanges } from '../shared/theme';
import { isDesktopShell } from '../shell/bridge';
import { App } from './App';

followThemeChanges();
if (isDesktopShell()) installLinkHandling();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
