// Runs before anything else draws, so a window never flashes the other theme's colour.
(function () {
  var choice = 'system';
  try {
    choice = localStorage.getItem('velmo.theme') || 'system';
  } catch (e) {
    choice = 'system';
  }
  var prefersLight = false;
  try {
    prefersLight = window.matchMedia('(prefers-color-scheme: light)').matches;
  } catch (e) {
    prefersLight = false;
  }
  // The same rule as effectiveTheme: light or dark as chosen; anything else follows the computer.
  var light = choice === 'light' || (choice !== 'dark' && prefersLight);
  var root = document.documentElement;
  root.setAttribute('data-theme', light ? 'light' : 'dark');
  root.style.background = light ? '#f4f7fb' : '#020926';
})();
