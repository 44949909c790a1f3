import { ChevronDown, FileText } from 'lucide-react';
import { useState } from 'react';

import { VideoGuide } from './VideoGuide';
import { WrittenGuide } from './WrittenGuide';

/** The videos, and the written guide behind a toggle: on the guide screen and the dashboard. */
export function GuideBody() {
  const [open, setOpen] = useState(false);
  return (
    <div className="ve-guide-body">
      <VideoGuide />
      <button type="button" className="ve-guide-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        <FileText size={18} aria-hidden="true" />
        {open
          ? 'Hide the written guide'
          : 'Prefer reading? Open the written guide, with the browser and phone steps'}
        <ChevronDown size={18} className="ve-chevron" aria-hidden="true" />
      </button>
      {open && <WrittenGuide />}
    </div>
  );
}
