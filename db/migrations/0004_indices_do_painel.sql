-- Migration 0004: the visits panel's grouped statements read indexes alone. The period's
-- visits by status and date with the entity or the analyst beside them, for an administrator
-- (every analyst) and for an analyst (his own visits first); the two earlier indexes are the
-- leading parts of these, and go.

CREATE INDEX IF NOT EXISTS visita_status_data_entidade ON visita (visi_var_status, visi_dte_datavisita, enti_int_id);
CREATE INDEX IF NOT EXISTS visita_status_data_analista ON visita (visi_var_status, visi_dte_datavisita, visi_chr_cpftecnico);
CREATE INDEX IF NOT EXISTS visita_analista_status_data ON visita (visi_chr_cpftecnico, visi_var_status, visi_dte_datavisita, enti_int_id);
DROP INDEX IF EXISTS visita_status_data ON visita;
DROP INDEX IF EXISTS visita_cpftecnico ON visita;
