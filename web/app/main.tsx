import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import '../screens/fonts.css';
import '../screens/theme.css';
import '../screens/widgets.css';
import { installLinkHandling } from '../screens/linkHandling';
import { followThemeChanges } from '../screens/theme';
import { isDesktopShell } from '../shell/bridge';
import { App } from './App';

followThemeChanges();
if (isDesktopShell()) installLinkHandling();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
