import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { describe, expect, it } from 'vitest';

import { server } from '../test/server';
import { doc, DOCUMENTS, renderDashboard, sentTo, serveLists } from './dashboardHarness';
import { MAX_DOCUMENT_BYTES, progressText } from './documentFiles';

const file = (name: string, bytes = 20) => new File([new Uint8Array(bytes)], name);

async function openDocuments() {
  await renderDashboard();
  await userEvent.click(within(screen.getByRole('navigation')).getByRole('button', { name: /Documents/ }));
}

const yourDocuments = () => screen.getByRole('region', { name: 'Your documents' });
const chooser = () => screen.getByTestId('document-chooser') as HTMLInputElement;
const choose = (...files: File[]) => fireEvent.change(chooser(), { target: { files } });

/** The service takes uploads by name: refusing, cutting off, or keeping them. */
function serveUploads(held: { documents: Record<string, unknown>[] }) {
  server.use(
    http.post(DOCUMENTS, async ({ request }) => {
      const part = (await request.formData()).get('file') as File;
      if (part.name.startsWith('refused')) {
        return HttpResponse.json({ detail: 'Velmo cannot read this type of file.' }, { status: 422 });
      }
      if (part.name.startsWith('tool')) {
        return HttpResponse.json({ detail: `${part.name} is not a file Velmo can read.` }, { status: 422 });
      }
      if (part.name.startsWith('cut')) return HttpResponse.error();
      held.documents.unshift(doc(100 + held.documents.length, part.name));
      return HttpResponse.json(doc(100, part.name), { status: 201 });
    }),
  );
}

const uploadedNames = () =>
  Promise.all(sentTo('POST', DOCUMENTS).map(async (r) => ((await r.formData()).get('file') as File).name));

describe('the documents section', () => {
  it('adds a batch file by file: too large ones are never sent, refusals and lost connections are named', async () => {
    const held = serveLists();
    serveUploads(held);
    await openDocuments();
    choose(
      file('huge.pdf', MAX_DOCUMENT_BYTES + 1),
      file('exactly-ten.pdf', MAX_DOCUMENT_BYTES),
      file('refused.exe'),
      file('tool.exe'),
      file('cut.txt'),
    );
    const alert = await screen.findByRole('alert');
    // Each file named once, and what to do about the one too large.
    expect(alert).toHaveTextContent(
      'huge.pdf is larger than 10 MB, the most Velmo reads of one document. Save a smaller copy or split it, then add it again. · ' +
        'refused.exe: Velmo cannot read this type of file. · tool.exe is not a file Velmo can read. · ' +
        'cut.txt: Velmo could not reach its service.',
    );
    expect(screen.getByText('exactly-ten.pdf added.')).toBeInTheDocument();
    expect(await uploadedNames()).toEqual(['exactly-ten.pdf', 'refused.exe', 'tool.exe', 'cut.txt']);
    // The list is reloaded: it shows what the service now holds.
    expect(await within(yourDocuments()).findByText('exactly-ten.pdf')).toBeInTheDocument();
    expect(within(yourDocuments()).getByText('1 of 20 files')).toBeInTheDocument();
    expect(chooser().value).toBe('');
  });

  it('counts the documents of a dropped batch, and takes no drop while one is being added', async () => {
    const held = serveLists();
    serveUploads(held);
    await openDocuments();
    const zone = screen.getByTestId('drop-zone');
    fireEvent.dragOver(zone);
    expect(within(zone).getByRole('heading')).toHaveTextContent('Drop to add');
    fireEvent.drop(zone, { dataTransfer: { files: [file('a.txt'), file('b.md')] } });
    fireEvent.drop(zone, { dataTransfer: { files: [file('c.txt')] } });
    expect(await screen.findByText('2 documents added.')).toBeInTheDocument();
    expect(await uploadedNames()).toEqual(['a.txt', 'b.md']);
    expect(within(zone).getByRole('heading')).toHaveTextContent('Add documents');
  });

  it.each([
    ['SCAN.TIFF', 'Reading SCAN.TIFF… scanned pages take a few seconds each.'],
    ['notes.pdf', 'Reading notes.pdf… scanned pages take a few seconds each.'],
    ['notes.docx', 'Adding notes.docx…'],
  ])('tells how %s is being read', (name, text) => {
    expect(progressText(name)).toBe(text);
  });

  it('lists documents with picture icons for pictures and an estimate of their words', async () => {
    serveLists({
      documents: [
        doc(1, 'SCAN.TIFF', { characters: 3 }),
        doc(2, 'notes.pdf', { characters: 6000 }),
        doc(3, 'empty.txt', { characters: 0 }),
        doc(4, 'old.md', { characters: undefined }),
      ],
    });
    await openDocuments();
    const rows = await within(yourDocuments()).findAllByRole('listitem');
    expect(rows.map((row) => row.querySelector('[data-icon]')?.getAttribute('data-icon'))).toEqual([
      'picture',
      'document',
      'document',
      'document',
    ]);
    expect(rows[0]).toHaveTextContent(/1 word$/);
    expect(rows[1]).toHaveTextContent(`${(1000).toLocaleString()} words`);
    expect(rows[2]).not.toHaveTextContent(/word/);
    expect(rows[3]).not.toHaveTextContent(/word/);
  });

  it('at 20 documents disables the chooser and says why', async () => {
    serveLists({ documents: Array.from({ length: 20 }, (_, i) => doc(i + 1, `doc-${i + 1}.txt`)) });
    await openDocuments();
    expect(await screen.findByText('20 of 20 files')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Choose files' })).toBeDisabled();
    expect(chooser()).toBeDisabled();
    expect(
      screen.getByText('You have 20 documents, the most Velmo keeps. Remove one to add another.'),
    ).toBeInTheDocument();
  });

  it('removes a document only after confirmation, one row at a time', async () => {
    const held = serveLists({ documents: [doc(1, 'keep.txt'), doc(2, 'drop.txt')] });
    server.use(
      http.delete(`${DOCUMENTS}/:id`, ({ params }) => {
        held.documents = held.documents.filter((d) => String(d.id) !== params.id);
        return HttpResponse.json({ message: 'Document deleted.' });
      }),
    );
    await openDocuments();
    await userEvent.click(await screen.findByRole('button', { name: 'Remove keep.txt' }));
    await userEvent.click(screen.getByRole('button', { name: 'Keep' }));
    await userEvent.click(screen.getByRole('button', { name: 'Remove keep.txt' }));
    await userEvent.click(screen.getByRole('button', { name: 'Remove drop.txt' }));
    expect(screen.getAllByRole('button', { name: 'Delete' })).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Remove keep.txt' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('Document removed.')).toBeInTheDocument();
    await waitFor(() => expect(within(yourDocuments()).queryByText('drop.txt')).toBeNull());
    expect(sentTo('DELETE', `${DOCUMENTS}/2`)).toHaveLength(1);
    expect(sentTo('DELETE', `${DOCUMENTS}/1`)).toHaveLength(0);
  });

  it('says so when a document is already gone, and shows the list as the service holds it', async () => {
    const held = serveLists({ documents: [doc(1, 'gone.txt')] });
    server.use(
      http.delete(`${DOCUMENTS}/:id`, () => {
        held.documents = [];
        return HttpResponse.json({ detail: 'This document was not found.' }, { status: 404 });
      }),
    );
    await openDocuments();
    await userEvent.click(await screen.findByRole('button', { name: 'Remove gone.txt' }));
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/already been removed/);
    expect(await within(yourDocuments()).findByText(/No documents yet/)).toBeInTheDocument();
  });

  it('keeps a document the service refuses to remove', async () => {
    serveLists({ documents: [doc(1, 'kept.txt')] });
    server.use(http.delete(`${DOCUMENTS}/:id`, () => new HttpResponse(null, { status: 500 })));
    await openDocuments();
    await userEvent.click(await screen.findByRole('button', { name: 'Remove kept.txt' }));
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not remove the document.');
    expect(within(yourDocuments()).getByText('kept.txt')).toBeInTheDocument();
  });
});
