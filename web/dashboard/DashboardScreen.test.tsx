import { cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { describe, expect, it } from 'vitest';

import { formatShortDate } from '../shared/formatShortDate';
import { server } from '../test/server';
import { doc, openOne, renderDashboard, serveLists, session, SESSIONS } from './dashboardHarness';

const nav = (name: RegExp) =>
  userEvent.click(within(screen.getByRole('navigation')).getByRole('button', { name }));
const recent = () => screen.getByRole('region', { name: 'Recent interviews' });
const rowOf = (title: string) => screen.getByTitle(title).closest('li') as HTMLElement;

describe('the dashboard', () => {
  it('offers to rejoin the first open session, on the new interview section only', async () => {
    serveLists({
      sessions: [
        session(5, { title: 'Ended one' }),
        session(4, { title: 'Ran out of time', closed_at: null, is_open: false }),
        openOne(3, { title: 'Still open' }),
        openOne(2, { title: 'Older open' }),
      ],
    });
    await renderDashboard();
    const rejoin = await screen.findByRole('button', { name: 'Open Rejoin Still open' });
    expect(within(rowOf('Ran out of time')).getByRole('button', { name: 'Summary' })).toBeInTheDocument();
    await userEvent.click(rejoin);
    expect(await screen.findByText('console of 3')).toBeInTheDocument();
  });

  it('shows no rejoin button elsewhere or without an open session', async () => {
    serveLists({ sessions: [openOne(3, { title: 'Still open' })] });
    await renderDashboard();
    await screen.findByRole('button', { name: /^Open Rejoin/ });
    await nav(/History/);
    expect(screen.queryByRole('button', { name: /^Open Rejoin/ })).toBeNull();
  });

  it('shows the last four interviews and counts all of them in the side bar', async () => {
    serveLists({ sessions: [6, 5, 4, 3, 2, 1].map((id) => session(id)), documents: [doc(1, 'notes.txt')] });
    await renderDashboard();
    await waitFor(() => expect(within(recent()).getAllByRole('listitem')).toHaveLength(4));
    expect(within(recent()).getByText('Your last 4 sessions')).toBeInTheDocument();
    expect(screen.queryByText('New to Velmo?')).toBeNull();
    const sidebar = screen.getByRole('navigation');
    expect(within(sidebar).getByRole('button', { name: /History/ })).toHaveTextContent('History6');
    expect(within(sidebar).getByRole('button', { name: /Documents/ })).toHaveTextContent('Documents1');
    await userEvent.click(within(recent()).getByRole('button', { name: 'See all' }));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('History');
    expect(screen.getAllByRole('listitem')).toHaveLength(6);
  });

  it('says "session" of a single interview', async () => {
    serveLists({ sessions: [session(1)] });
    await renderDashboard();
    expect(await within(recent()).findByText('Your last session')).toBeInTheDocument();
  });

  it('welcomes a user without interviews', async () => {
    serveLists();
    await renderDashboard();
    expect(screen.getByText('New to Velmo?')).toBeInTheDocument();
    expect(within(recent()).getByText('Your interviews will appear here.')).toBeInTheDocument();
    expect(within(recent()).getByText(/^Your last\s+sessions$/)).toBeInTheDocument();
    expect(within(recent()).queryByRole('button', { name: 'See all' })).toBeNull();
    // Neither list has a count to show.
    expect(screen.getByRole('navigation')).not.toHaveTextContent(/\d/);
    await userEvent.click(screen.getByRole('button', { name: 'Open the guide' }));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('How to use Velmo');
  });

  it('shows the facts of each interview', async () => {
    serveLists({
      sessions: [
        openOne(3, { title: 'Live one', mode: 'coding', language: 'de' }),
        session(2, { title: 'Odd language', language: 'xx', summary: null }),
      ],
    });
    await renderDashboard();
    await nav(/History/);
    const date = formatShortDate('2025-03-03T10:00:00Z');
    expect(await screen.findByTitle('Live one')).toBeInTheDocument();
    expect(rowOf('Live one')).toHaveTextContent(`● Open · ${date} · Coding · Deutsch`);
    const odd = rowOf('Odd language');
    expect(odd).toHaveTextContent(`Ended · ${date} · Behavioural · XX`);
    expect(within(odd).getByRole('button', { name: 'Summary' })).toBeDisabled();
  });

  it('unfolds one summary at a time across the recent list and the history', async () => {
    serveLists({ sessions: [session(2, { title: 'Second' }), session(1, { title: 'First' })] });
    await renderDashboard();
    await userEvent.click(
      await within(recent())
        .findAllByRole('button', { name: 'Summary' })
        .then((b) => b[0]),
    );
    expect(within(recent()).getByText('Summary of interview 2.')).toBeInTheDocument();

    await nav(/History/);
    expect(within(rowOf('Second')).getByRole('button', { name: 'Hide' })).toBeInTheDocument();
    await userEvent.click(within(rowOf('First')).getByRole('button', { name: 'Summary' }));
    expect(screen.getByText('Summary of interview 1.')).toBeInTheDocument();
    expect(screen.queryByText('Summary of interview 2.')).toBeNull();

    await userEvent.click(within(rowOf('First')).getByRole('button', { name: 'Hide' }));
    expect(screen.queryByText('Summary of interview 1.')).toBeNull();
  });

  it.each([
    ['DEUTSCH', ['Berlin round']],
    ['  acme ', ['Acme final']],
    ['platform', ['Acme final']],
    ['', ['Berlin round', 'Acme final', 'Paris chat']],
  ])('finds interviews by name, company, role or language: %j', async (search, titles) => {
    serveLists({
      sessions: [
        session(3, { title: 'Berlin round', language: 'de' }),
        session(2, { title: 'Acme final', company: 'ACME Corp', role: 'Platform lead' }),
        session(1, { title: 'Paris chat', language: 'fr' }),
      ],
    });
    await renderDashboard();
    await nav(/History/);
    if (search) await userEvent.type(screen.getByRole('searchbox', { name: 'Search interviews' }), search);
    await waitFor(() =>
      expect(screen.getAllByRole('listitem').map((row) => within(row).getByTitle(/./).title)).toEqual(titles),
    );
  });

  it('says when nothing matches, and how to start when there is nothing at all', async () => {
    serveLists({ sessions: [session(1)] });
    await renderDashboard();
    await nav(/History/);
    await userEvent.type(await screen.findByRole('searchbox'), 'Zürich ');
    expect(screen.getByText('No interview matches “Zürich ”.')).toBeInTheDocument();

    cleanup();
    serveLists();
    await renderDashboard();
    await nav(/History/);
    expect(screen.getByText('No interviews yet.')).toBeInTheDocument();
    expect(screen.queryByRole('searchbox')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Start your first interview' }));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('New interview');
  });

  it('shows why a list could not be loaded, keeps the other, and closes the notice', async () => {
    serveLists({ documents: [doc(1, 'notes.txt')] });
    server.use(
      http.get(SESSIONS, () =>
        HttpResponse.json(
          { detail: 'The assistant service is restarting. Try again in a minute.' },
          { status: 503 },
        ),
      ),
    );
    await renderDashboard();
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('The assistant service is restarting. Try again in a minute.');
    expect(
      within(screen.getByRole('navigation')).getByRole('button', { name: /Documents/ }),
    ).toHaveTextContent('1');
    await userEvent.click(within(alert).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('signs out from the account box', async () => {
    serveLists();
    server.use(http.post(/\/auth\/logout$/, () => HttpResponse.json({})));
    await renderDashboard();
    expect(screen.getByText('Korvane account')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await waitFor(() => expect(localStorage.getItem('velmo_tokens_v2')).toBeNull());
  });
});
