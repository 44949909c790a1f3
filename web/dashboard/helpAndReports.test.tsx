import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';

import { renderDashboard, serveLists } from './dashboardHarness';

const nav = (name: string) =>
  userEvent.click(
    within(screen.getByRole('navigation', { name: 'Dashboard' })).getByRole('button', { name }),
  );

describe('help and problem reports on the dashboard', () => {
  it("opens each section's help at its chapter, and Full guide at How to use", async () => {
    serveLists();
    await renderDashboard();
    await nav('History');
    await userEvent.click(screen.getByRole('button', { name: 'Help' }));
    const dialog = screen.getByRole('dialog', { name: 'How to use Velmo' });
    expect(within(dialog).getByText('Chapter 5 of 7')).toBeInTheDocument();
    expect(within(dialog).getByRole('heading', { name: 'After the interview' })).toBeInTheDocument();

    await userEvent.click(within(dialog).getByRole('button', { name: 'Full guide' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('heading', { level: 1, name: 'How to use Velmo' })).toBeInTheDocument();
    expect(screen.getByText('Chapter 1 of 7')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Prefer reading\?/ })).toHaveAttribute(
      'aria-expanded',
      'false',
    );
  });

  it.each([
    ['History', 'Report a problem', 'Dashboard · History'],
    ['Settings', 'Report', 'Dashboard · Settings'],
  ])('reports from %s with "%s", naming the page %s', async (section, label, page) => {
    serveLists();
    await renderDashboard();
    await nav(section);
    await userEvent.click(screen.getByRole('button', { name: label }));
    const dialog = await screen.findByRole('dialog', { name: 'Report a problem' });
    expect(within(dialog).getByText(/^Also sent: /)).toHaveTextContent(new RegExp(`· ${page}$`));
  });
});
