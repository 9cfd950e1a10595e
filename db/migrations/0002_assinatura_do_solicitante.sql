-- Migration 0002: the requester's name on a visit is as wide as the requester's own name
-- (responsavel.resp_var_responsavel), so that a long name is kept whole.

ALTER TABLE visita MODIFY visi_var_assinatura varchar(200);
