import type { SpeechModel } from '../../service/speechModel';
import { modelSentence, withStop } from './speechModelTexts';

export interface SpeechModelNoteProps {
  model: SpeechModel | null;
  /** What the user may do meanwhile, said after the model's sentence while it is on its way. */
  meanwhile: string;
  className?: string;
}

/** The speech model's state while it is not ready: its sentence and, while it downloads, how far. */
export function SpeechModelNote({ model, meanwhile, className }: SpeechModelNoteProps) {
  const sentence = modelSentence(model);
  if (!model || !sentence) return null;
  const text = model.state === 'failed' ? sentence : `${withStop(sentence)} ${meanwhile}`;
  return (
    <div className={className ? `ve-model-note ${className}` : 've-model-note'} role="status">
      <p>{text}</p>
      {model.state === 'downloading' && (
        <progress max={100} value={model.percent} aria-label="Speech model download" />
      )}
    </div>
  );
}
