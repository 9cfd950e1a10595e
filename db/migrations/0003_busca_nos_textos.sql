-- Migration 0003: the visits' texts can be searched by their words (the visit list's search
-- "NOS TEXTOS"): one full-text index over the entity's description, the services and the
-- contract's object. Building it rebuilds the table once.

ALTER TABLE visita ADD FULLTEXT INDEX IF NOT EXISTS visita_textos (visi_var_local, visi_txt_tarefasrealizadas, visi_txt_objetocontrato);
